/*
 * Runs queued calls on a fixed set of threads: each worker takes the oldest call under the one
 * mutex and runs it outside the lock. The constructor starts every thread, and if one fails to
 * start, the threads already running are stopped and joined before the exception leaves. Stopping
 * sets the flag under the lock and wakes all workers, which return without draining the queue.
 */
#include "backend/thread_pool.h"

namespace corvanta::http_comm_impl {

thread_pool::thread_pool(int thread_count)
{
    threads_.reserve(static_cast<std::size_t>(thread_count));
    try {
        for (int i = 0; i < thread_count; ++i) {
            threads_.emplace_back([this] { worker_loop(); });
        }
    } catch (...) {
        stop_and_join();
        throw;
    }
}

thread_pool::~thread_pool()
{
    stop_and_join();
}

void thread_pool::stop_and_join()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

error::code thread_pool::enqueue(std::function<void()> call)
{
    if (!call) {
        return error::code::empty_callable;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    wake_.notify_one();
    return error::code::ok;
}

void thread_pool::worker_loop()
{
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wake-ups and a notify sent before this worker began to
            // wait.
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        // Running outside the lock lets other workers take calls and lets enqueue proceed
        // meanwhile.
        call();
    }
}

} // namespace corvanta::http_comm_impl
