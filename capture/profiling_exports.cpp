/*
 * Maps the profiling exports onto the profiler singleton and reports profiler_missing when no
 * instance exists.
 */
#include <corvanta/corvanta.h>

#include "capture/profiler/windows_profiler.h"
#include "core/singleton.h"

namespace corvanta {

using profiler_service = singleton<profiler::windows_profiler>;

// The profiler is started by the session answer, not by the game.
error::code start_profiling()
{
    // Returns ok without touching the profiler, whether or not it exists.
    return error::code::ok;
}

error::code stop_profiling()
{
    const auto profiler = profiler_service::get();
    if (!profiler) {
        return error::code::profiler_missing;
    }
    profiler->stop();
    return error::code::ok;
}

error::code store_profiling_data(const char*, types::game_symbol*, std::size_t, types::game_variable*, std::size_t)
{
    // The name, symbols and variables are not read; only the profiler's presence is checked.
    return profiler_service::get() ? error::code::ok : error::code::profiler_missing;
}

error::code update_profiling_basic_data(float frame_time, float gpu_time, float third)
{
    const auto profiler = profiler_service::get();
    if (!profiler) {
        return error::code::profiler_missing;
    }
    profiler->update_basic_data(frame_time, gpu_time, third);
    return error::code::ok;
}

} // namespace corvanta
