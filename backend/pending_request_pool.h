// Registry of live request tasks: gives each an id, routes finished transfers to it, lets the retry
// scheduler tick it, and frees finished tasks some seconds later, a few at a time.
#pragma once

#include <corvanta/corvanta.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/http_response.h"
#include "backend/periodic_cleaner.h"

namespace corvanta::http_comm {

class http_request_task_base;

class pending_request_pool {
public:
    explicit pending_request_pool(std::chrono::milliseconds cleaner_pass = std::chrono::milliseconds(100),
                                  int passes_per_cleanup = 100);
    // Tasks still held are released without an answer.
    ~pending_request_pool();
    pending_request_pool(const pending_request_pool&) = delete;
    pending_request_pool& operator=(const pending_request_pool&) = delete;

    // Stores the task under the next id (0, 1, 2, ...) and returns that id.
    std::uint64_t add(std::shared_ptr<http_request_task_base> task);
    std::shared_ptr<http_request_task_base> find(std::uint64_t id) const;
    std::vector<std::uint64_t> snapshot_ids() const;

    // Forgets every task, answered or not.
    void clear();

    // One clean-up run of the cleaner: frees a batch of finished tasks.
    void run_cleanup();

    std::size_t task_count() const;
    std::size_t finished_count() const;

    // A finished transfer of request `id`: 0, 10 without pool, 32 when no task has that id.
    static error::code on_transfer_complete(std::uint64_t id, std::uint32_t status, std::int32_t curl_code,
                                            const std::string& url, const std::vector<http_header>& headers,
                                            const std::string& body);

    // Ticks every task with the milliseconds since the previous call: 0, or 10 without pool.
    static error::code tick_all(std::int64_t elapsed_ms);

private:
    void mark_finished(std::uint64_t id);

    std::uint64_t next_id_ = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<http_request_task_base>> tasks_;
    std::deque<std::uint64_t> finished_;
    mutable std::mutex mutex_;
    periodic_cleaner cleaner_;
};

} // namespace corvanta::http_comm
