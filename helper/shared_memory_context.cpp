/*
 * Opens the block the library created, by name, and maps a view of its fixed size. Every accessor
 * goes through block(), which is null unless both the mapping and the view exist, and then returns
 * an empty string or zero. Texts are read with bounded readers, and the key count is clamped to
 * the slot count, so reads stay inside the block's fields.
 */
#include "helper/shared_memory_context.h"

#include <algorithm>

#include "helper/log.h"

namespace corvanta::helper {

shared_memory_context::shared_memory_context(std::string block_name)
{
    log_info("[Shared Mem] Initialize shared_memory_context");
    name = std::move(block_name);
    platform::shared_memory_status status;
    mapping = platform::shared_memory_mapping::open_existing(name, shared_mem::helper_shared_block_size, status);
    if (!mapping) {
        log_error("[Shared Mem] Failed to open shared memory");
        // The view is never mapped on this path, so is_ready() stays false for the object's whole
        // life.
        return;
    }
    view = platform::shared_memory_view::map(mapping, shared_mem::helper_shared_block_size, status);
}

shared_memory_context::~shared_memory_context()
{
    log_info("[Shared Mem] Cleaning up shared_memory_context");
    // The view is unmapped before the mapping it was made from is closed.
    view.unmap();
    mapping.close();
}

bool shared_memory_context::is_ready() const
{
    return static_cast<bool>(mapping) && static_cast<bool>(view);
}

shared_mem::helper_shared_block* shared_memory_context::block() const
{
    return is_ready() ? static_cast<shared_mem::helper_shared_block*>(view.data()) : nullptr;
}

std::string shared_memory_context::crash_folder() const
{
    const auto* shared = block();
    if (shared == nullptr) {
        return {};
    }
    std::string folder = shared_mem::read_text(shared->crash_folder);
    return folder.size() < shared_mem::crash_folder_size ? folder : std::string();
}

std::uint8_t shared_memory_context::key_count() const
{
    const auto* shared = block();
    if (shared == nullptr) {
        return 0;
    }
    // The count is read with acquire ordering and then clamped; for example, a stored 200 becomes
    // 64.
    return std::min<std::uint8_t>(shared_mem::load_acquire(shared->key_count),
                                  static_cast<std::uint8_t>(shared_mem::key_slot_count));
}

std::string shared_memory_context::key_name(std::size_t index) const
{
    const auto* shared = block();
    if (shared == nullptr || index >= key_count()) {
        return {};
    }
    return shared_mem::read_text(shared->key_names[index]);
}

} // namespace corvanta::helper
