// The game's additional crash information, kept by the shared-memory manager.
#include <corvanta/corvanta.h>

#include "capture/shared_mem_manager.h"
#include "core/singleton.h"

namespace corvanta {

namespace {

using manager = singleton<shared_mem::windows_impl>;

} // namespace

// The operations' own codes are not passed on: the game learns only whether the store exists. A null
// text would crash the game inside the string copy, so it is refused as a missing argument.
error::code update_additional_info(const char* name, const char* value)
{
    const auto shared_memory = manager::get();
    if (!shared_memory)
        return error::code::shared_memory_missing;
    if (name == nullptr || value == nullptr)
        return error::code::argument_missing;
    shared_memory->update_additional_info(name, value);
    return error::code::ok;
}

error::code delete_additional_info_field(const char* name)
{
    const auto shared_memory = manager::get();
    if (!shared_memory)
        return error::code::shared_memory_missing;
    if (name == nullptr)
        return error::code::argument_missing;
    shared_memory->delete_additional_info_field(name);
    return error::code::ok;
}

error::code empty_additional_info()
{
    const auto shared_memory = manager::get();
    if (!shared_memory)
        return error::code::shared_memory_missing;
    shared_memory->empty_additional_info();
    return error::code::ok;
}

const char* get_additional_info_value(const char* name)
{
    const auto shared_memory = manager::get();
    if (!shared_memory || name == nullptr)
        return "";
    return shared_memory->get_additional_info_value(name);
}

} // namespace corvanta
