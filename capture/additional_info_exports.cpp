// Placeholder until the shared-memory manager, which holds the document, exists.
#include <corvanta/corvanta.h>

namespace corvanta {

error::code update_additional_info(const char*, const char*) { return error::code::shared_memory_missing; }
error::code delete_additional_info_field(const char*) { return error::code::shared_memory_missing; }
error::code empty_additional_info() { return error::code::shared_memory_missing; }
const char* get_additional_info_value(const char*) { return ""; }

} // namespace corvanta
