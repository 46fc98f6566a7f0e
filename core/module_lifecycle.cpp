// Module start and stop, and the per-frame drivers.
#include <corvanta/corvanta.h>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "core/config.h"

namespace corvanta {

error::code init_module(graphics_api)
{
    // The transport is the first step; without it nothing further is created.
    if (const auto transport = http_comm::init(); transport != error::code::ok) {
        return transport;
    }
    return error::code::ok;
}

error::code shutdown_module()
{
    http_comm::shutdown();
    return error::code::ok;
}

void engine_tick(float) {}

void tick(float)
{
    http_comm::tick();
}

void handle_crash() {}

} // namespace corvanta
