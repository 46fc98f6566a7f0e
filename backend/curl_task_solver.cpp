/*
 * Runs transfers through three threads linked by two locked queues. attach queues records for the
 * driver, which adds them to the multi handle, performs, polls and moves each finished one into
 * finished_. The reader thread then records the status, calls the completion and moves the record
 * into recycle_, and the recycler resets it and returns its key to the pool. stop_ ends all three
 * loops, and work still queued at that point is dropped.
 */
#include "backend/curl_task_solver.h"

#include <stdexcept>

#include "backend/curl_task_pool.h"
#include "core/singleton.h"

namespace corvanta::http_comm_impl {

namespace {

// Upper bound of one poll, so the driver also notices libcurl's own timers without a wake-up.
constexpr long max_poll_ms = 100;

} // namespace

curl_task_solver::curl_task_solver() : multi_(curl_multi_init())
{
    if (multi_ == nullptr) {
        throw std::runtime_error("curl_multi_init failed");
    }
    try {
        driver_ = std::thread([this] { drive_loop(); });
        reader_ = std::thread([this] { read_loop(); });
        recycler_ = std::thread([this] { recycle_loop(); });
    } catch (...) {
        // Any thread started before the failure is joined before the multi handle it uses is
        // freed.
        stop_threads();
        curl_multi_cleanup(multi_);
        throw;
    }
}

curl_task_solver::~curl_task_solver()
{
    stop_threads();
    for (const auto& entry : attached_) {
        curl_multi_remove_handle(multi_, entry.first);
    }
    curl_multi_cleanup(multi_);
}

void curl_task_solver::stop_threads()
{
    stop_ = true;
    // Wakes a driver blocked in curl_multi_poll, so it sees stop_ at once instead of after up to
    // max_poll_ms.
    curl_multi_wakeup(multi_);
    // Taking each mutex once orders the flag before any waiter's next test of it.
    { std::lock_guard lock(finished_mutex_); }
    finished_ready_.notify_all();
    { std::lock_guard lock(recycle_mutex_); }
    recycle_ready_.notify_all();
    for (auto* thread : {&driver_, &reader_, &recycler_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

void curl_task_solver::attach(std::uint64_t key, std::shared_ptr<curl_task> record)
{
    {
        std::lock_guard lock(attach_mutex_);
        waiting_.push_back({key, std::move(record)});
    }
    // The wake-up makes the driver pick up the record now instead of when its current poll ends.
    curl_multi_wakeup(multi_);
}

void curl_task_solver::drive_loop()
{
    while (!stop_) {
        attach_waiting();
        int running = 0;
        curl_multi_perform(multi_, &running);
        collect_finished();
        if (stop_) {
            break;
        }
        // The poll waits no longer than libcurl's next timer, capped at max_poll_ms; -1 (no timer)
        // also becomes 100, and a 250 ms timer is polled as 100.
        long timeout_ms = -1;
        curl_multi_timeout(multi_, &timeout_ms);
        if (timeout_ms < 0 || timeout_ms > max_poll_ms) {
            timeout_ms = max_poll_ms;
        }
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(timeout_ms), nullptr);
    }
}

void curl_task_solver::attach_waiting()
{
    std::vector<transfer> batch;
    {
        std::lock_guard lock(attach_mutex_);
        // Swapping the vector out lets attach keep queuing while the driver adds this batch
        // without the lock.
        batch.swap(waiting_);
    }
    for (auto& next : batch) {
        CURL* easy = next.record->easy();
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            // A record the multi handle refused is still reported, with status 0 and
            // CURLE_FAILED_INIT, so its completion runs once.
            finish(std::move(next), 0, CURLE_FAILED_INIT);
            continue;
        }
        attached_.emplace(easy, std::move(next));
    }
}

void curl_task_solver::collect_finished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        // An answer that did not fully arrive (cut, timed out, over a ceiling) is a failed attempt,
        // whatever status line came before the failure.
        long status = 0;
        if (result == CURLE_OK) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        }
        curl_multi_remove_handle(multi_, easy);
        // Unregistered before anything can recycle the record, so a reuse of this easy handle is
        // never mistaken for the transfer that just ended.
        auto found = attached_.find(easy);
        if (found == attached_.end()) {
            continue;
        }
        transfer done = std::move(found->second);
        attached_.erase(found);
        finish(std::move(done), static_cast<std::uint32_t>(status), static_cast<std::int32_t>(result));
    }
}

void curl_task_solver::finish(transfer done, std::uint32_t status, std::int32_t curl_code)
{
    {
        std::lock_guard lock(finished_mutex_);
        finished_.push_back({std::move(done), status, curl_code});
    }
    finished_ready_.notify_one();
}

void curl_task_solver::read_loop()
{
    for (;;) {
        std::deque<finished_transfer> batch;
        {
            std::unique_lock lock(finished_mutex_);
            // Woken by finish or stop_threads; on stop, finished transfers not yet read are
            // dropped without their completions.
            finished_ready_.wait(lock, [this] { return stop_ || !finished_.empty(); });
            if (stop_) {
                return;
            }
            batch.swap(finished_);
        }
        for (auto& next : batch) {
            curl_task& record = *next.done.record;
            record.response.status = next.status;
            record.response.curl_code = next.curl_code;
            if (record.completion) {
                // A failure in the request layer must not end the transport's thread (and the game).
                try {
                    // The completion reads the record's response fields in place, before the
                    // record is queued for the recycler and reset.
                    record.completion(next.status, next.curl_code, record.response.url, record.response.headers,
                                      record.response.body);
                } catch (...) {
                }
            }
            {
                std::lock_guard lock(recycle_mutex_);
                recycle_.push_back(std::move(next.done));
            }
            recycle_ready_.notify_one();
        }
    }
}

void curl_task_solver::recycle_loop()
{
    for (;;) {
        std::deque<transfer> batch;
        {
            std::unique_lock lock(recycle_mutex_);
            recycle_ready_.wait(lock, [this] { return stop_ || !recycle_.empty(); });
            if (stop_) {
                return;
            }
            batch.swap(recycle_);
        }
        // The pool is looked up once per batch; without one, the records are still reset but not
        // given back, and they are released with this batch.
        auto pool = singleton<curl_task_pool>::get();
        for (auto& next : batch) {
            // Reset runs on this thread, outside every solver lock, before acquire can hand the
            // key out again.
            next.record->reset();
            if (pool) {
                pool->give_back(next.key);
            }
        }
    }
}

} // namespace corvanta::http_comm_impl
