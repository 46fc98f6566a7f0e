// Module start and stop, and the per-frame drivers.
#include <corvanta/corvanta.h>

#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"

namespace corvanta {

error::code init_module(graphics_api)
{
    // The transport is the first step; without it nothing further is created.
    return error::code::curl_init_failed;
}

error::code shutdown_module()
{
    crash_video::release_recorder(config::get(config::graphics_api_setting));
    // Marks the block inactive, so a running helper leaves on its next tick.
    singleton<shared_mem::windows_impl>::reset();
    return error::code::ok;
}

// Decides once per frame what the helper process needs. While a helper is launched only the watch runs:
// a launch attempt from here would restart an exited helper every frame instead of once a second.
void engine_tick(float seconds)
{
    if (!config::get(config::enable_sdk)) {
        return;
    }
    const auto shared_memory = singleton<shared_mem::windows_impl>::get();
    if (!shared_memory) {
        return;
    }
    if (!config::get(config::store_crash_video)) {
        if (shared_memory->is_helper_alive() && !shared_memory->is_stop_requested()) {
            shared_memory->request_helper_stop();
        }
        return;
    }
    if (shared_memory->is_monitoring()) {
        shared_memory->monitor_helper(seconds);
        return;
    }
    if (shared_memory->is_stop_requested()) {
        // Never two helpers on one block: the one asked to stop must have ended first.
        if (shared_memory->is_helper_alive()) {
            return;
        }
        shared_memory->resume();
    }
    if (shared_memory->is_recording()) {
        shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path);
    }
}

void tick(float) {}

void handle_crash() {}

} // namespace corvanta
