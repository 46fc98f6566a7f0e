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

// Bounds on one attempt of an exchange. A server that accepts and then never answers (or stops sending
// mid-way) is cut after `stall_timeout_s` seconds without a byte either way. One that keeps a transfer
// alive by trickling bytes is cut by the deadline: `deadline_ms`, plus one second for every
// `deadline_body_bytes_per_s` bytes of request body, so that an upload moving at least that fast (a
// 3 GiB metadata file at 32 KiB/s takes about 27 hours) never reaches it.
struct transfer_limits {
    long connect_timeout_ms = 10000;
    long stall_timeout_s = 30;
    long deadline_ms = 120000;
    std::uint64_t deadline_body_bytes_per_s = 32 * 1024;
};

// The deadline of one attempt that sends `body_bytes` of request body, in milliseconds.
long attempt_deadline_ms(const transfer_limits& limits, std::uint64_t body_bytes);

class curl_task_submitter {
public:
    curl_task_submitter();
    curl_task_submitter(const curl_task_submitter&) = delete;
    curl_task_submitter& operator=(const curl_task_submitter&) = delete;

    // Queues one exchange. Its completion runs once, on a transfer thread when the exchange ends or on
    // a worker when the request cannot be set up (status 0 and libcurl's code).
    error::code post(std::uint64_t request_id, std::string method, std::string url,
                     std::vector<http_header> headers, request_body body, raw_completion completion);

    // Proxy of every transfer prepared afterwards, by this submitter and by any started later; "" for
    // none. Kept for the process, so a proxy named before the transport starts, or while it is
    // stopped, is not lost.
    static void set_proxy(const std::string& proxy);

    void set_limits(const transfer_limits& limits);

    // Runs on a worker.
    void submit(std::uint64_t request_id, const std::string& method, const std::string& url,
                const std::vector<http_header>& headers, request_body body, raw_completion completion);

private:
    std::mutex settings_mutex_;
    transfer_limits limits_;
    // Declared last: its workers are joined before the settings they read go away.
    thread_pool workers_;
};

} // namespace corvanta::http_comm_impl
