// Retrying request tasks: one backend request with its retry state, registered in the pending-request
// pool and driven from there until its final answer is queued for `tick`.
//
// Sending a request kind (declared as shown in request_record.h):
//
//     error::code send_create_new_session(..., create_new_session::callback_type callback)
//     {
//         create_new_session request;
//         build_create_new_session(request, ..., std::move(callback));
//         return http_comm::send_request(std::move(request));
//     }
//
// The result is 0 once the request is queued (10 before init_module / after shutdown_module). The callback
// runs later, inside the game's `tick`, with the final answer: the kind's expected status, a status
// that is not retried (0 for no complete answer, 4xx), or the answer to the last attempt.
#pragma once

#include <corvanta/corvanta.h>

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "backend/http_response.h"
#include "backend/pending_request_pool.h"
#include "backend/request_record.h"
#include "backend/retry_state.h"
#include "core/config.h"
#include "core/singleton.h"

namespace corvanta::http_comm {

class http_request_task_base {
public:
    virtual ~http_request_task_base() = default;
    virtual error::code tick(std::int64_t elapsed_ms) = 0;
    virtual error::code start() = 0;
    virtual error::code on_response(std::uint32_t status, std::int32_t curl_code, const std::string& url,
                                    const std::vector<http_header>& headers, const std::string& body) = 0;

    std::uint32_t max_attempts = 10;
    std::int64_t max_interval_ms = 10000;
};

template <class Kind>
class http_request_task final : public http_request_task_base, private bus_transmitter<callback_queue> {
public:
    using response_type = typename Kind::response_type;

    explicit http_request_task(Kind request)
        : state_(1000, max_interval_ms), request_(std::move(request)), payload_(take_payload(request_))
    {
    }

    void set_id(std::uint64_t id) { state_.set_id(id); }

    error::code start() override
    {
        if (!state_.begin_first_send()) {
            return error::code::request_not_startable;
        }
        transmit_request();
        return error::code::ok;
    }

    error::code tick(std::int64_t elapsed_ms) override
    {
        if (state_.advance(elapsed_ms)) {
            transmit_request();
        }
        return error::code::ok;
    }

    error::code on_response(std::uint32_t status, std::int32_t curl_code, const std::string& url,
                            const std::vector<http_header>& headers, const std::string& body) override
    {
        const std::uint32_t limit = config::enable_sdk.load(std::memory_order_relaxed) ? max_attempts : 1;
        switch (state_.answer(status, Kind::expected_status, limit)) {
        case retry_state::verdict::retry:
            return error::code::request_retry;
        case retry_state::verdict::stray:
            // No send of this task is outstanding: nothing to decide, and the pool must not free it.
            return error::code::request_retry;
        case retry_state::verdict::final_answer:
            break;
        }
        // No further send can follow a final answer; the body goes now rather than when the pool frees
        // the task.
        payload_ = request_body();
        if (request_.callback) {
            deliver(status, curl_code, url, headers, body);
        }
        return error::code::request_finished;
    }

private:
    // Queues the final answer for `tick`. An answer that cannot be built or queued (memory ran out, a
    // reader gave up) still reaches the callback, as a failure: status 0, no headers, no body.
    void deliver(std::uint32_t status, std::int32_t curl_code, const std::string& url,
                 const std::vector<http_header>& headers, const std::string& body)
    {
        std::int32_t failure = CURLE_OK;
        try {
            post(http_response<response_type>(status, curl_code, url, headers, body));
            return;
        } catch (const std::bad_alloc&) {
            failure = CURLE_OUT_OF_MEMORY;
        } catch (...) {
            failure = CURLE_WEIRD_SERVER_REPLY;
        }
        try {
            http_response<response_type> failed;
            failed.curl_code = failure;
            failed.url = url;
            post(std::move(failed));
        } catch (...) {
            // Nothing smaller is left to try; the task still ends and is freed.
        }
    }

    void post(http_response<response_type> response)
    {
        auto posted = std::make_shared<job<typename Kind::callback_type>>(request_.callback);
        posted->bind_response(std::move(response));
        transmit(std::move(posted));
    }

    // The send is already recorded in `state_`, so its answer can arrive at any moment from here on.
    void transmit_request()
    {
        const std::uint64_t id = *state_.id();
        const auto sent = http_comm_impl::curl::send(
            id, request_.method, request_.url, request_.headers, payload_,
            [id](std::uint32_t status, std::int32_t curl_code, const std::string& url,
                 const std::vector<http_header>& headers, const std::string& body) {
                pending_request_pool::on_transfer_complete(id, status, curl_code, url, headers, body);
            });
        if (sent != error::code::ok) {
            // Without a transport the attempt fails like an unreachable server, so the request ends and
            // its callback still comes instead of waiting for ever.
            pending_request_pool::on_transfer_complete(id, 0, CURLE_FAILED_INIT, request_.url, {}, {});
        }
    }

    retry_state state_;
    Kind request_;
    // Read by the sending thread before each send is queued; released by the final answer, which can
    // only arrive after that send.
    request_body payload_;
};

// Registers the completed request as a task in the pending-request pool and makes its first send.
// 0 when queued, 10 when the pool does not exist (the callback is then never called).
template <class Kind>
error::code send_request(Kind request)
{
    auto pool = singleton<pending_request_pool>::get();
    if (!pool) {
        return error::code::request_pool_missing;
    }
    auto task = std::make_shared<http_request_task<Kind>>(std::move(request));
    task->set_id(pool->add(task));
    return task->start();
}

} // namespace corvanta::http_comm
