// A prepared container tree standing in for the device-inventory provider, with the provider failures
// the inventory has to survive, and a recorder of the inventory's log channel.
#pragma once

#include "platform/dxdiag_provider.h"
#include "sysinfo/dxdiag_access.h"
#include "sysinfo/hardware_log.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::testing_support {

struct fake_node {
    std::wstring name;
    std::map<std::wstring, platform::dxdiag_value, std::less<>> properties;
    std::vector<fake_node> children;
    bool count_fails = false; // the provider cannot count this node's children
    bool name_fails = false;  // the parent cannot fetch this node's name
    bool open_fails = false;  // this node cannot be opened by name

    // The reference lasts until the next child is added to this node.
    fake_node& add(std::wstring child_name)
    {
        auto& child = children.emplace_back();
        child.name = std::move(child_name);
        return child;
    }

    fake_node& set(std::wstring property, platform::dxdiag_value value)
    {
        properties.insert_or_assign(std::move(property), std::move(value));
        return *this;
    }
};

struct fake_counters {
    int live_containers = 0;
    int root_lookups = 0; // child() calls on the root: one per list walk
    int starts = 0;
};

class fake_container final : public platform::dxdiag_container {
public:
    fake_container(std::shared_ptr<const fake_node> tree, const fake_node* node,
                   std::shared_ptr<fake_counters> counters)
        : tree_(std::move(tree)), node_(node), counters_(std::move(counters))
    {
        ++counters_->live_containers;
    }
    ~fake_container() override { --counters_->live_containers; }

    std::unique_ptr<platform::dxdiag_container> child(std::wstring_view path) override
    {
        if (node_ == tree_.get()) {
            ++counters_->root_lookups;
        }
        const fake_node* node = node_;
        while (node) {
            const auto dot = path.find(L'.');
            const auto segment = path.substr(0, dot);
            const fake_node* found = nullptr;
            for (const auto& child : node->children) {
                if (child.name == segment && !child.open_fails) {
                    found = &child;
                    break;
                }
            }
            node = found;
            if (dot == std::wstring_view::npos) {
                break;
            }
            path.remove_prefix(dot + 1);
        }
        return node ? std::make_unique<fake_container>(tree_, node, counters_) : nullptr;
    }

    std::optional<std::uint32_t> child_count() override
    {
        if (node_->count_fails) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(node_->children.size());
    }

    std::optional<std::wstring> child_name(std::uint32_t index) override
    {
        if (index >= node_->children.size() || node_->children[index].name_fails) {
            return std::nullopt;
        }
        return node_->children[index].name;
    }

    platform::dxdiag_value property(std::wstring_view name) override
    {
        const auto found = node_->properties.find(name);
        return found == node_->properties.end() ? platform::dxdiag_value{} : found->second;
    }

private:
    std::shared_ptr<const fake_node> tree_;
    const fake_node* node_;
    std::shared_ptr<fake_counters> counters_;
};

// Starts the fake provider: the tree's root, or nothing for the first `failed_starts` starts.
inline iware::windxdiag::DxDiagInfo::root_opener fake_provider(fake_node tree,
                                                                std::shared_ptr<fake_counters> counters,
                                                                int failed_starts = 0)
{
    auto shared = std::make_shared<const fake_node>(std::move(tree));
    return [shared, counters, failed_starts]() -> std::unique_ptr<platform::dxdiag_container> {
        if (counters->starts++ < failed_starts) {
            return nullptr;
        }
        return std::make_unique<fake_container>(shared, shared.get(), counters);
    };
}

// Collects the messages of the inventory's log channel while it lives.
class log_recorder {
public:
    log_recorder()
    {
        iware::log::set_callback([this](iware::log::severity level, const char* message) {
            levels.push_back(level);
            messages.emplace_back(message);
        });
    }
    ~log_recorder() { iware::log::set_callback({}); }
    log_recorder(const log_recorder&) = delete;
    log_recorder& operator=(const log_recorder&) = delete;

    int count(const std::string& message) const
    {
        int n = 0;
        for (const auto& m : messages) {
            n += m == message ? 1 : 0;
        }
        return n;
    }

    std::vector<iware::log::severity> levels;
    std::vector<std::string> messages;
};

} // namespace corvanta::testing_support
