// Submit workers: they load a request into a pooled transfer record, set libcurl's options and hand the
// record to the transfer threads, so the caller's thread never waits for libcurl.
#pragma once

#include <corvanta/corvanta.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "backend/curl_task.h"
#include "backend/thread_pool.h"

namespace corvanta::http_comm_impl {

// Bounds on one exchange. A server that accepts and then never answers (or stops sending mid-way) is
// cut after `stall_timeout_s` seconds without a byte either way; slow but moving transfers go on.
struct transfer_limits {
    long connect_timeout_ms = 10000;
    long stall_timeout_s = 30;
    long total_timeout_ms = 0; // 0: no overall limit (large uploads may take long)
};

class curl_task_submitter {
public:
    curl_task_submitter();
    curl_task_submitter(const curl_task_submitter&) = delete;
    curl_task_submitter& operator=(const curl_task_submitter&) = delete;

    // Queues one exchange. Its completion runs once, on a transfer thread when the exchange ends or on
    // a worker when the request cannot be set up (status 0 and libcurl's code).
    error::code post(std::uint64_t request_id, std::string method, std::string url,
                     std::vector<http_header> headers, request_body body, raw_completion completion);

    // Proxy of every transfer prepared afterwards; "" for none. 15 when no submitter exists.
    static error::code set_proxy(const std::string& proxy);

    void set_limits(const transfer_limits& limits);

    // Runs on a worker.
    void submit(std::uint64_t request_id, const std::string& method, const std::string& url,
                const std::vector<http_header>& headers, request_body body, raw_completion completion);

private:
    std::mutex settings_mutex_;
    std::string proxy_;
    transfer_limits limits_;
    // Declared last: its workers are joined before the settings they read go away.
    thread_pool workers_;
};

} // namespace corvanta::http_comm_impl
