/*
 * Implements the cleaner thread and its batch size. The loop waits out passes on a condition
 * variable and runs the callback, with its mutex released, after every passes_per_run passes. stop
 * sets the flag and wakes the loop to end it.
 */
#include "backend/periodic_cleaner.h"

namespace corvanta::http_comm {

std::size_t cleanup_batch_limit(std::size_t held)
{
    // For example, 50 held gives 10, 100 gives 1, 250 gives 2 and 1000 gives 10.
    return held < 100 ? 10 : held / 100;
}

periodic_cleaner::periodic_cleaner(std::chrono::milliseconds pass, int passes_per_run, std::function<void()> run)
    : pass_(pass), passes_per_run_(passes_per_run), run_(std::move(run)), thread_([this] { loop(); })
{
}

periodic_cleaner::~periodic_cleaner()
{
    stop();
}

void periodic_cleaner::stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void periodic_cleaner::loop()
{
    int passes = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (passes >= passes_per_run_) {
            passes = 0;
            // The callback runs without the cleaner's mutex, so stop can set the flag meanwhile;
            // the loop test sees it afterwards.
            lock.unlock();
            run_();
            lock.lock();
            continue;
        }
        ++passes;
        // The predicate ends a wait early only for stop; a spurious wake-up does not end it.
        wake_.wait_for(lock, pass_, [this] { return stop_; });
    }
}

} // namespace corvanta::http_comm
