// Module start and stop, and the per-frame drivers.
#include <corvanta/corvanta.h>

#include "core/config.h"
#include "platform/exit_code_channel.h"

namespace corvanta {

error::code init_module(graphics_api)
{
    // Before any helper can start: on Linux the helper learns the game's exit code only through this.
    platform::publish_exit_code_at_exit();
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
