#include "capture/crash_handler.h"

namespace corvanta::crash_handler {

helper_wait_result wait_for_helper(const std::function<helper_state()>& probe, std::chrono::nanoseconds budget)
{
    using clock = std::chrono::steady_clock;
    std::chrono::nanoseconds charged{0};
    // Each poll is timed from the end of the one before, so that no wall-clock time escapes the charge.
    auto poll_start = clock::now();
    for (;;) {
        // The probe reads alive before done: a helper that sets the byte and exits is never taken as gone.
        const auto state = probe();
        if (state.done)
            return helper_wait_result::done;
        if (!state.alive)
            return helper_wait_result::helper_gone;
        const auto poll_end = clock::now();
        const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(poll_end - poll_start);
        charged += duration + duration / 2;
        if (charged >= budget)
            return helper_wait_result::timed_out;
        poll_start = poll_end;
    }
}

} // namespace corvanta::crash_handler
