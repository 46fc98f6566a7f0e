// Exports of the backend transport.
#include <corvanta/corvanta.h>

#include <string>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"

namespace corvanta {

error::code clear_pending_tasks()
{
    return http_comm::clear_pending_tasks();
}

error::code set_http_proxy(const char* proxy)
{
    // A null text would crash the game inside the library; it leaves the proxy as it is.
    if (proxy != nullptr) {
        http_comm::set_http_proxy(std::string(proxy));
    }
    return error::code::ok;
}

} // namespace corvanta
