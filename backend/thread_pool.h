// A fixed set of worker threads running queued calls in order of arrival.
#pragma once

#include <corvanta/corvanta.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::http_comm_impl {

class thread_pool {
public:
    explicit thread_pool(int thread_count);
    // Stops the workers after their current call; calls still queued are destroyed unrun.
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // Queues a call and wakes one worker: 0, or 27 for an empty call.
    error::code enqueue(std::function<void()> call);

private:
    void worker_loop();
    void stop_and_join();

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace corvanta::http_comm_impl
