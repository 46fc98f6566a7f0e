// Module start and stop, and the per-frame drivers.
#include <corvanta/corvanta.h>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "capture/crash_handler.h"
#include "capture/profiler/windows_profiler.h"
#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "platform/exit_code_channel.h"
#include "platform/library_pin.h"
#include "platform/process_exit.h"
#include "sysinfo/hardware_info.h"
#include "sysinfo/hardware_log.h"

#include <cstdlib>

namespace corvanta {
namespace {

// Only the low byte of a graphics API counts: every later choice of recorder reads it back.
std::uint8_t recorder_byte(graphics_api api)
{
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(api) & 0xFF);
}

// Any byte other than Direct3D 11's and 12's selects the recorder that shares nothing.
constexpr std::uint8_t null_recorder_byte = 0xFF;

// For a game that leaves without shutdown_module: the gathering thread is joined at exit, as the services
// join theirs, before the statics it reads are destroyed. A terminating Windows process has ended it
// already.
void join_gathering_at_exit()
{
    if (!platform::process_is_terminating()) {
        stop_hardware_info_gathering();
    }
}

} // namespace

error::code init_module(graphics_api api)
{
    // From the first thread a service starts on, a game freeing the library without shutdown_module would
    // otherwise hang in that unload.
    platform::keep_library_loaded();
    // Before any helper can start: on Linux the helper learns the game's exit code only through this.
    platform::publish_exit_code_at_exit();
    // The transport is the first step; without it nothing further is created.
    if (const auto transport = http_comm::init(); transport != error::code::ok) {
        return transport;
    }
    config::set(config::graphics_api_setting, recorder_byte(api));
    // A block that cannot be created raises error::exception to the game; the recorder is not made then.
    if (!singleton<shared_mem::windows_impl>::instance()) {
        return error::code::shared_memory_unavailable;
    }
    if (crash_video::create_recorder(config::get(config::graphics_api_setting)) != error::code::ok) {
        return error::code::recorder_unavailable;
    }
    // Its threads start only when a session starts it.
    if (!singleton<profiler::windows_profiler>::instance()) {
        return error::code::profiler_unavailable;
    }
    if (config::get(config::enable_hardware_info_gathering)) {
        install_hardware_log_sink();
        start_hardware_info_gathering();
        [[maybe_unused]] static const int joined_at_exit = std::atexit(join_gathering_at_exit);
    }
    return error::code::ok;
}

error::code shutdown_module()
{
    // Joins the sampling and upload threads.
    singleton<profiler::windows_profiler>::reset();
    // Every recorder an earlier start created too, not only the one of the last start: a recorder left
    // alive would keep the block, and with it the helper, running.
    for (const std::uint8_t api : {recorder_byte(graphics_api::d3d11), recorder_byte(graphics_api::d3d12),
                                   null_recorder_byte}) {
        crash_video::release_recorder(api);
    }
    // Marks the block inactive, so a running helper leaves on its next tick.
    singleton<shared_mem::windows_impl>::reset();
    http_comm::shutdown();
    // Whatever was started, even when the game has cleared the setting since.
    stop_hardware_info_gathering();
    return error::code::ok;
}

// Decides once per frame what the helper process needs. While a helper is launched only the watch runs:
// a launch attempt from here would restart an exited helper every frame instead of once a second.
namespace {

void drive_helper(float seconds)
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
        shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path, seconds);
    }
}

} // namespace

void engine_tick(float seconds)
{
    // A hand-edited ini value or a file-system error met on the way must not take the game down; the
    // launch is tried again at the next once-a-second check.
    try {
        drive_helper(seconds);
    } catch (...) {
    }
}

void tick(float)
{
    http_comm::tick();
}

void handle_crash()
{
    crash_handler::handle_crash();
}

} // namespace corvanta
