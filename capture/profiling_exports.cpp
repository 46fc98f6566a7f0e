// Placeholder until the profiler exists.
#include <corvanta/corvanta.h>

namespace corvanta {

error::code start_profiling() { return error::code::ok; }
error::code stop_profiling() { return error::code::profiler_missing; }

error::code store_profiling_data(const char*, types::game_symbol*, std::size_t, types::game_variable*, std::size_t)
{
    return error::code::profiler_missing;
}

error::code update_profiling_basic_data(float, float, float) { return error::code::profiler_missing; }

} // namespace corvanta
