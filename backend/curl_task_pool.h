// Keyed pool of transfer records. Records (and their easy handles, with libcurl's per-handle state)
// are reused across requests; a cleaner frees idle ones slowly when traffic drops.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "backend/curl_task.h"
#include "backend/periodic_cleaner.h"

namespace corvanta::http_comm_impl {

class curl_task_pool {
public:
    explicit curl_task_pool(std::chrono::milliseconds cleaner_pass = std::chrono::milliseconds(100),
                            int passes_per_cleanup = 100);
    ~curl_task_pool();
    curl_task_pool(const curl_task_pool&) = delete;
    curl_task_pool& operator=(const curl_task_pool&) = delete;

    // The oldest idle record, or a new one under the next key when none is idle.
    std::pair<std::uint64_t, std::shared_ptr<curl_task>> acquire();

    // Makes a reset record idle again, when the pool still holds it.
    void give_back(std::uint64_t key);

    // One clean-up run of the cleaner.
    void run_cleanup();

    std::size_t record_count() const;
    std::size_t idle_count() const;

private:
    std::uint64_t next_key_ = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<curl_task>> records_;
    std::deque<std::uint64_t> free_keys_;
    mutable std::mutex mutex_;
    http_comm::periodic_cleaner cleaner_;
};

} // namespace corvanta::http_comm_impl
