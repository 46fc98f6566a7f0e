// The transfer threads around the library's one libcurl multi handle.
//
// Only the driver thread ever touches the multi handle: submit workers hand it configured records
// through a small queue and wake it with curl_multi_wakeup, so no thread waits for a socket poll to let
// go of a lock. The driver adds, performs, polls and detaches finished transfers; the message reader
// hands each finished transfer to its completion off the driver; the recycler resets records and gives
// them back to the transfer pool.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/curl_task.h"

namespace corvanta::http_comm_impl {

class curl_task_solver {
public:
    curl_task_solver();
    // Stops and joins the threads; transfers still running are detached and never reported.
    ~curl_task_solver();
    curl_task_solver(const curl_task_solver&) = delete;
    curl_task_solver& operator=(const curl_task_solver&) = delete;

    // Takes a configured record under its pool key. Its completion is called exactly once, on the
    // message reader thread, unless the solver stops first.
    void attach(std::uint64_t key, std::shared_ptr<curl_task> record);

private:
    struct transfer {
        std::uint64_t key = 0;
        std::shared_ptr<curl_task> record;
    };
    struct finished_transfer {
        transfer done;
        std::uint32_t status = 0;
        std::int32_t curl_code = 0;
    };

    void drive_loop();
    void read_loop();
    void recycle_loop();
    void attach_waiting();
    void collect_finished();
    void finish(transfer done, std::uint32_t status, std::int32_t curl_code);
    void stop_threads();

    CURLM* multi_ = nullptr;
    std::atomic<bool> stop_{false};

    std::mutex attach_mutex_;
    std::vector<transfer> waiting_;

    // Driver thread only: every transfer attached to the multi handle, by easy handle.
    std::unordered_map<CURL*, transfer> attached_;

    std::mutex finished_mutex_;
    std::condition_variable finished_ready_;
    std::deque<finished_transfer> finished_;

    std::mutex recycle_mutex_;
    std::condition_variable recycle_ready_;
    std::deque<transfer> recycle_;

    std::thread driver_;
    std::thread reader_;
    std::thread recycler_;
};

} // namespace corvanta::http_comm_impl
