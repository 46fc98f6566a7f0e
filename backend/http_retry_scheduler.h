// The retry thread: ticks every pending request task about every 110 ms with the time that passed,
// which drives the tasks' back-off.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace corvanta::http_comm {

using steady_clock_source = std::function<std::chrono::steady_clock::time_point()>;

// Replaces the clock that schedulers started from now on measure elapsed time with, so tests can run
// back-off waits faster than real time; an empty source restores the steady clock.
void set_retry_clock(steady_clock_source source);

class http_retry_scheduler {
public:
    http_retry_scheduler();
    ~http_retry_scheduler();
    http_retry_scheduler(const http_retry_scheduler&) = delete;
    http_retry_scheduler& operator=(const http_retry_scheduler&) = delete;

    // Ends and joins the retry thread (at most one 10 ms pass later).
    void stop();

private:
    void loop();

    const steady_clock_source clock_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace corvanta::http_comm
