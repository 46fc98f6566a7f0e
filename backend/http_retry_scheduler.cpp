/*
 * Runs the retry thread that feeds elapsed time into pending_request_pool::tick_all. The thread
 * sleeps in 10 ms passes so that stop takes effect quickly. It ticks after every ten sleeping
 * passes, with the milliseconds its clock measured since the previous tick. The clock is fixed at
 * construction from a process-wide override that tests can set.
 */
#include "backend/http_retry_scheduler.h"

#include <mutex>

#include "backend/pending_request_pool.h"

namespace corvanta::http_comm {

namespace {

constexpr auto pass_length = std::chrono::milliseconds(10);
constexpr int passes_between_ticks = 10;

std::mutex clock_mutex;
steady_clock_source clock_override;

steady_clock_source current_clock()
{
    std::lock_guard lock(clock_mutex);
    // The copy is taken under the lock, so a scheduler keeps the clock it started with even if the
    // override changes later.
    if (clock_override) {
        return clock_override;
    }
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace

void set_retry_clock(steady_clock_source source)
{
    std::lock_guard lock(clock_mutex);
    clock_override = std::move(source);
}

http_retry_scheduler::http_retry_scheduler() : clock_(current_clock()), thread_([this] { loop(); }) {}

http_retry_scheduler::~http_retry_scheduler()
{
    stop();
}

void http_retry_scheduler::stop()
{
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void http_retry_scheduler::loop()
{
    auto last = clock_();
    int pass = 0;
    while (running_) {
        // Ten passes only count up and the eleventh ticks, so with 10 ms sleeps a tick comes about
        // every 110 ms.
        if (pass < passes_between_ticks) {
            ++pass;
        } else {
            const auto now = clock_();
            // Elapsed time comes from the chosen clock, not from counting sleeps: a test clock
            // that jumps 5 s between ticks yields 5000.
            pending_request_pool::tick_all(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            last = now;
            pass = 0;
        }
        // Pacing always uses the real steady clock, whatever clock is set for measuring.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + pass_length);
    }
}

} // namespace corvanta::http_comm
