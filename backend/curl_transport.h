// Start, stop and entry points of the backend transport.
//
// Start order: callback queue, libcurl's global initialisation, transfer pool, submit workers, transfer
// threads; then the pending-request pool and the retry scheduler. Stop runs the other way round: the
// request layer first (no retry is sent into a dismantled transport), libcurl's global clean-up last.
#pragma once

#include <corvanta/corvanta.h>

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/http_response.h"

namespace corvanta::http_comm_impl {

struct curl {
    static error::code init();
    static error::code shutdown();

    // Hands one exchange to the submit workers: 0, or 7 when the transport does not exist (then the
    // completion is never called).
    static error::code send(std::uint64_t request_id, const char* method, const std::string& url,
                            const std::vector<http_comm::http_header>& headers, const http_comm::request_body& body,
                            http_comm::raw_completion completion);

    // Replaces libcurl's global initialisation, so tests can make it fail; nullptr restores it.
    static void set_global_init_for_testing(CURLcode (*global_init)(long flags));
};

} // namespace corvanta::http_comm_impl

namespace corvanta::http_comm {

// 0, or 14 when the transport could not start; the callback queue, the pending-request pool and the
// retry scheduler run in both cases (a request sent without transport fails through its callback).
error::code init();
void shutdown();

// Proxy for transfers prepared from now on ("" for none), also by a transport started later.
void set_http_proxy(const std::string& proxy);

} // namespace corvanta::http_comm
