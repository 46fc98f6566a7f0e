#include "backend/callback_queue.h"

#include "backend/pending_request_pool.h"

namespace corvanta {

void callback_queue::push(std::shared_ptr<ibase_job> queued)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(queued));
}

std::shared_ptr<ibase_job> callback_queue::take_front()
{
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) {
        return nullptr;
    }
    auto front = std::move(jobs_.front());
    jobs_.pop_front();
    return front;
}

void callback_queue::clear()
{
    // Jobs are destroyed outside the lock: a dropped job's callback state may post or send on release.
    std::deque<std::shared_ptr<ibase_job>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
}

std::size_t callback_queue::size() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

namespace http_comm {

error::code tick()
{
    auto queue = singleton<callback_queue>::get();
    if (!queue) {
        return error::code::callback_queue_missing;
    }
    auto next = queue->take_front();
    if (!next) {
        return error::code::callback_queue_empty;
    }
    // No lock is held here, so the job may send requests or post further jobs.
    next->run();
    return error::code::ok;
}

error::code clear_pending_tasks()
{
    auto queue = singleton<callback_queue>::get();
    auto pool = singleton<pending_request_pool>::get();
    if (!pool) {
        return error::code::request_pool_missing;
    }
    if (!queue) {
        return error::code::callback_queue_missing;
    }
    queue->clear();
    pool->clear();
    return error::code::ok;
}

} // namespace http_comm

} // namespace corvanta
