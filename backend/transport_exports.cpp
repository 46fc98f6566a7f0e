// Placeholder until the transport exists.
#include <corvanta/corvanta.h>

namespace corvanta {

error::code clear_pending_tasks() { return error::code::request_pool_missing; }
error::code set_http_proxy(const char*) { return error::code::ok; }

} // namespace corvanta
