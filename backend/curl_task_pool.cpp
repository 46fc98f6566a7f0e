/*
 * Hands out transfer records under stable keys and takes them back. acquire reuses the oldest idle
 * key, give_back queues a key for reuse, and the periodic cleaner frees idle records in batches;
 * all three share the record map and the idle-key queue under one mutex.
 */
#include "backend/curl_task_pool.h"

namespace corvanta::http_comm_impl {

curl_task_pool::curl_task_pool(std::chrono::milliseconds cleaner_pass, int passes_per_cleanup)
    : cleaner_(cleaner_pass, passes_per_cleanup, [this] { run_cleanup(); })
{
}

curl_task_pool::~curl_task_pool()
{
    cleaner_.stop();
}

std::pair<std::uint64_t, std::shared_ptr<curl_task>> curl_task_pool::acquire()
{
    std::lock_guard lock(mutex_);
    // An idle key whose record the cleaner has already freed is dropped here and never returned.
    while (!free_keys_.empty()) {
        const auto key = free_keys_.front();
        free_keys_.pop_front();
        if (auto found = records_.find(key); found != records_.end()) {
            return {key, found->second};
        }
    }
    const auto key = next_key_++;
    auto record = std::make_shared<curl_task>();
    records_.emplace(key, record);
    return {key, std::move(record)};
}

void curl_task_pool::give_back(std::uint64_t key)
{
    std::lock_guard lock(mutex_);
    if (records_.contains(key)) {
        free_keys_.push_back(key);
    }
}

void curl_task_pool::run_cleanup()
{
    http_comm::free_front_batch(mutex_, records_, free_keys_);
}

std::size_t curl_task_pool::record_count() const
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::size_t curl_task_pool::idle_count() const
{
    std::lock_guard lock(mutex_);
    return free_keys_.size();
}

} // namespace corvanta::http_comm_impl
