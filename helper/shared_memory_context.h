#pragma once

#include <cstdint>
#include <string>

#include "capture/helper_shared_block.h"
#include "platform/shared_memory.h"

namespace corvanta::helper {

// The helper's client of the block the library created. Shared by the application and the renderer;
// the view stays mapped until the last of them lets go.
class shared_memory_context {
public:
    explicit shared_memory_context(std::string name);
    ~shared_memory_context();
    shared_memory_context(const shared_memory_context&) = delete;
    shared_memory_context& operator=(const shared_memory_context&) = delete;

    bool is_ready() const;

    // The block, or null when it is not mapped. Scalars go through shared_mem::load_acquire and
    // shared_mem::store_release; texts through the readers below, which never leave their field.
    shared_mem::helper_shared_block* block() const;

    // The crash folder; empty when unset, or when the field holds no terminating NUL (then it is not
    // a path the library wrote, and nothing may be written there).
    std::string crash_folder() const;
    // At most the 64 slots the block has, whatever the count field says.
    std::uint8_t key_count() const;
    // The name in slot `index`, cut at its slot's end; empty for an index at or past key_count().
    std::string key_name(std::size_t index) const;

private:
    platform::shared_memory_view view;
    std::string name;
    platform::shared_memory_mapping mapping;
};

} // namespace corvanta::helper
