#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace corvanta::crash_handler {

// Whether a crash folder has been filled; once it has, every later crash call returns at once.
struct crash_record {
    std::atomic<bool> folder_filled{false};
};

struct helper_state {
    bool alive = false;
    bool done = false;
};

enum class helper_wait_result { done, helper_gone, timed_out };

inline constexpr std::chrono::nanoseconds helper_wait_budget{20'000'000'000};

// Busy poll without sleeping. Each poll is charged at one and a half times its duration, so the
// budget runs out after about 13.3 s of wall-clock time. A set done byte counts even when the helper
// has exited since; a helper found exited without it ends the wait at once.
helper_wait_result wait_for_helper(const std::function<helper_state()>& probe,
                                   std::chrono::nanoseconds budget = helper_wait_budget);

// Fills the next numbered crash folder, handing the crash to a running helper first, or, when a
// session exists without crash reporting, only suspends the block. Never throws: it runs inside the
// game's crash handling. Its waits (for the helper, then for a device gathering in progress) end together
// once the budget, charged at one and a half times the wall-clock time, has run out.
void handle_crash(crash_record& record, std::chrono::nanoseconds budget = helper_wait_budget) noexcept;

// The same with the process-wide record, behind the handle_crash export.
void handle_crash() noexcept;

} // namespace corvanta::crash_handler
