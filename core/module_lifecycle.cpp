// Module start and stop, and the per-frame drivers.
#include <corvanta/corvanta.h>

#include "core/config.h"

namespace corvanta {

error::code init_module(graphics_api)
{
    // The transport is the first step; without it nothing further is created.
    return error::code::curl_init_failed;
}

error::code shutdown_module()
{
    return error::code::ok;
}

void engine_tick(float) {}

void tick(float) {}

void handle_crash() {}

} // namespace corvanta
