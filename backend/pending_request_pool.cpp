/*
 * Keeps live request tasks in a map from id under one mutex, and gives their ids to the transport.
 * A completion finds its task by id through the pool singleton. When the task answers
 * request_finished, its id joins a queue, and the cleaner thread frees a batch from the front of
 * that queue on each clean-up run (by default every 100 passes of 100 ms). find and snapshot_ids
 * hand out shared pointers and copies, so tasks are called with the mutex released.
 */
#include "backend/pending_request_pool.h"

#include "backend/request_task.h"
#include "core/singleton.h"

namespace corvanta::http_comm {

pending_request_pool::pending_request_pool(std::chrono::milliseconds cleaner_pass, int passes_per_cleanup)
    : cleaner_(cleaner_pass, passes_per_cleanup, [this] { run_cleanup(); })
{
}

pending_request_pool::~pending_request_pool()
{
    // Joins the cleaner thread before any member that run_cleanup reads is destroyed; tasks still
    // in tasks_ then go with the map.
    cleaner_.stop();
}

std::uint64_t pending_request_pool::add(std::shared_ptr<http_request_task_base> task)
{
    std::lock_guard lock(mutex_);
    // Ids only count up and are never reused, so a late completion for a freed task finds no task
    // rather than a different one.
    const auto id = next_id_++;
    tasks_.emplace(id, std::move(task));
    return id;
}

std::shared_ptr<http_request_task_base> pending_request_pool::find(std::uint64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto found = tasks_.find(id);
    // A shared copy lets the caller keep using the task after a concurrent clear or clean-up drops
    // the pool's reference.
    return found != tasks_.end() ? found->second : nullptr;
}

std::vector<std::uint64_t> pending_request_pool::snapshot_ids() const
{
    std::lock_guard lock(mutex_);
    // The copied ids let tick_all call tasks without the mutex; a task added after the copy is
    // first ticked on the next round.
    std::vector<std::uint64_t> ids;
    ids.reserve(tasks_.size());
    for (const auto& entry : tasks_) {
        ids.push_back(entry.first);
    }
    return ids;
}

void pending_request_pool::clear()
{
    // Released outside the lock: a task's destructor must not run under the pool's mutex.
    std::unordered_map<std::uint64_t, std::shared_ptr<http_request_task_base>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        // The queued ids would name only removed tasks, and each would still use up one slot of a
        // clean-up batch.
        finished_.clear();
    }
}

void pending_request_pool::run_cleanup()
{
    free_front_batch(mutex_, tasks_, finished_);
}

std::size_t pending_request_pool::task_count() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t pending_request_pool::finished_count() const
{
    std::lock_guard lock(mutex_);
    return finished_.size();
}

void pending_request_pool::mark_finished(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    // A task cleared away while it handled its answer is not queued for freeing.
    if (tasks_.contains(id)) {
        finished_.push_back(id);
    }
}

error::code pending_request_pool::on_transfer_complete(std::uint64_t id, std::uint32_t status, std::int32_t curl_code,
                                                       const std::string& url,
                                                       const std::vector<http_header>& headers,
                                                       const std::string& body)
{
    auto pool = singleton<pending_request_pool>::get();
    if (!pool) {
        return error::code::request_pool_missing;
    }
    auto task = pool->find(id);
    if (!task) {
        return error::code::request_not_found;
    }
    // Any other result leaves the task in the pool for further ticks and responses.
    if (task->on_response(status, curl_code, url, headers, body) == error::code::request_finished) {
        // The task stays findable until a clean-up run frees it; with the defaults a run comes
        // about every 10 s and frees 10 tasks while fewer than 100 are held.
        pool->mark_finished(id);
    }
    return error::code::ok;
}

error::code pending_request_pool::tick_all(std::int64_t elapsed_ms)
{
    auto pool = singleton<pending_request_pool>::get();
    if (!pool) {
        return error::code::request_pool_missing;
    }
    // An id removed between the snapshot and find is skipped by the null check.
    for (const auto id : pool->snapshot_ids()) {
        if (auto task = pool->find(id)) {
            task->tick(elapsed_ms);
        }
    }
    return error::code::ok;
}

} // namespace corvanta::http_comm
