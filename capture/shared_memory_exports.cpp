// Placeholder until the shared-memory manager exists.
#include <corvanta/corvanta.h>

namespace corvanta {

error::code suspend_shared_mem() { return error::code::shared_memory_missing; }
error::code continue_shared_mem() { return error::code::shared_memory_missing; }
error::code setup_key_input(const char**, std::size_t) { return error::code::shared_memory_missing; }
error::code update_key_input(std::uint8_t, bool) { return error::code::shared_memory_missing; }

} // namespace corvanta
