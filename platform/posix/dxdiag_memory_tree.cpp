/*
 * Serves a dxdiag_node tree held in memory through the dxdiag_container interface.
 * make_memory_root moves the tree into a shared_ptr to const, and each container keeps that
 * shared_ptr plus a raw pointer to its own node, so a child container keeps the whole tree alive
 * after the root is released. Children are found by a linear name search and properties through
 * the node's map.
 */
#include "platform/posix/dxdiag_memory_tree.h"

namespace corvanta::platform {
namespace {

class memory_container final : public dxdiag_container {
public:
    memory_container(std::shared_ptr<const dxdiag_node> tree, const dxdiag_node* node)
        : tree_(std::move(tree)), node_(node)
    {
    }

    std::unique_ptr<dxdiag_container> child(std::wstring_view path) override
    {
        // The path is followed one dot-separated name at a time, e.g.
        // "DxDiag_DirectSound.DxDiag_SoundDevices" finds DxDiag_DirectSound and then its child; a
        // missing name sets node to null, which ends the walk and yields nullptr.
        const dxdiag_node* node = node_;
        while (node) {
            const auto dot = path.find(L'.');
            node = find_child(*node, path.substr(0, dot));
            if (dot == std::wstring_view::npos) {
                break;
            }
            path.remove_prefix(dot + 1);
        }
        return node ? std::make_unique<memory_container>(tree_, node) : nullptr;
    }

    std::optional<std::uint32_t> child_count() override
    {
        return static_cast<std::uint32_t>(node_->children.size());
    }

    std::optional<std::wstring> child_name(std::uint32_t index) override
    {
        if (index >= node_->children.size()) {
            return std::nullopt;
        }
        const auto& name = node_->children[index].name;
        // A name that would not fit the caller's fixed capacity reads as missing rather than being
        // cut short.
        if (name.size() >= dxdiag_child_name_capacity) {
            return std::nullopt;
        }
        return name;
    }

    dxdiag_value property(std::wstring_view name) override
    {
        const auto found = node_->properties.find(name);
        // An unset property comes back as a default-constructed value.
        return found == node_->properties.end() ? dxdiag_value{} : found->second;
    }

private:
    static const dxdiag_node* find_child(const dxdiag_node& node, std::wstring_view name)
    {
        for (const auto& child : node.children) {
            if (child.name == name) {
                return &child;
            }
        }
        return nullptr;
    }

    std::shared_ptr<const dxdiag_node> tree_;
    const dxdiag_node* node_;
};

} // namespace

dxdiag_node& dxdiag_node::add_child(std::wstring child_name)
{
    // emplace_back may reallocate the vector, which is why a reference from an earlier add_child
    // lasts only until the next one.
    auto& child = children.emplace_back();
    child.name = std::move(child_name);
    return child;
}

void dxdiag_node::set(std::wstring property_name, dxdiag_value value)
{
    // Setting a name twice keeps the last value.
    properties.insert_or_assign(std::move(property_name), std::move(value));
}

std::unique_ptr<dxdiag_container> make_memory_root(dxdiag_node tree)
{
    auto shared = std::make_shared<const dxdiag_node>(std::move(tree));
    const dxdiag_node* root = shared.get();
    return std::make_unique<memory_container>(std::move(shared), root);
}

} // namespace corvanta::platform
