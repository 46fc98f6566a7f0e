// The slow, spread-out freeing shared by the transfer pool and the pending-request pool: a thread that
// every period frees a small batch of idle entries, so registrations and completions are never held up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvanta::http_comm {

// Entries freed per clean-up run: 10 while fewer than 100 are held, otherwise one per hundred held.
std::size_t cleanup_batch_limit(std::size_t held);

// Frees the entries named at the front of `queue`, at most cleanup_batch_limit(map.size()) of them,
// taking `mutex` once per entry and destroying each entry after releasing it.
template <class Map>
void free_front_batch(std::mutex& mutex, Map& map, std::deque<std::uint64_t>& queue)
{
    std::size_t limit = 0;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            return;
        }
        limit = cleanup_batch_limit(map.size());
    }
    for (std::size_t freed = 0; freed < limit; ++freed) {
        typename Map::mapped_type doomed;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                return;
            }
            const auto key = queue.front();
            queue.pop_front();
            if (auto found = map.find(key); found != map.end()) {
                doomed = std::move(found->second);
                map.erase(found);
            }
        }
        doomed = {};
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
}

// Runs `run` on a thread of its own after every `passes_per_run` passes of `pass`; stops at once.
class periodic_cleaner {
public:
    periodic_cleaner(std::chrono::milliseconds pass, int passes_per_run, std::function<void()> run);
    ~periodic_cleaner();
    periodic_cleaner(const periodic_cleaner&) = delete;
    periodic_cleaner& operator=(const periodic_cleaner&) = delete;

    // Joins the thread; the owner calls it before its members that `run` touches go away.
    void stop();

private:
    void loop();

    const std::chrono::milliseconds pass_;
    const int passes_per_run_;
    const std::function<void()> run_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace corvanta::http_comm
