// Exports that reach the shared block. They report only whether the manager exists; the codes of the
// operations themselves are not passed on.
#include <corvanta/corvanta.h>

#include "capture/shared_mem_manager.h"
#include "core/singleton.h"

namespace corvanta {

using manager = singleton<shared_mem::windows_impl>;

error::code suspend_shared_mem()
{
    // When manager::get() yields nothing, each export returns shared_memory_missing and the block
    // is never touched.
    const auto shared_memory = manager::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    shared_memory->suspend();
    return error::code::ok;
}

error::code continue_shared_mem()
{
    const auto shared_memory = manager::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    shared_memory->resume();
    return error::code::ok;
}

error::code setup_key_input(const char** names, std::size_t count)
{
    const auto shared_memory = manager::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    // The count goes in first; with a null names array only the count changes and the name slots
    // keep what the block already held.
    shared_memory->set_key_count(count);
    if (names != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            // names must hold at least count entries, and each one is handed to set_key_name
            // unchecked.
            shared_memory->set_key_name(i, names[i]);
        }
    }
    return error::code::ok;
}

error::code update_key_input(std::uint8_t key, bool pressed)
{
    const auto shared_memory = manager::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    // key is a uint8_t, so only codes 0 to 255 reach press_key and release_key, which take
    // unsigned.
    if (pressed) {
        shared_memory->press_key(key);
    } else {
        shared_memory->release_key(key);
    }
    return error::code::ok;
}

} // namespace corvanta
