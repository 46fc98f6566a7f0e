// Shared set-up of the transport suites: a started transport talking to an in-process backend stand-in,
// and small request kinds to send through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_task_submitter.h"
#include "backend/curl_transport.h"
#include "backend/http_retry_scheduler.h"
#include "backend/request_task.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/backend_stand_in/backend_stand_in.h"
#include "testing/fixtures/temp_folder.h"
#include "testing/fixtures/tick_until.h"

namespace corvanta::test_support {

// A response record that keeps the whole body, to see the typed reader run.
struct echo_record {
    std::string text;
};

} // namespace corvanta::test_support

template <>
inline corvanta::test_support::echo_record
corvanta::http_comm::from_json<corvanta::test_support::echo_record>(const std::string& body)
{
    return {"parsed:" + body};
}

namespace corvanta::test_support {

struct text_post : http_comm::request_record<std::string, echo_record> {
    static constexpr std::uint32_t expected_status = 201;
    static std::string write_body(const std::string& body) { return body; }
};

struct plain_get : http_comm::request_record<http_comm::no_body, echo_record> {
    static constexpr std::uint32_t expected_status = 200;
};

struct file_put : http_comm::request_record<http_comm::file_body, void> {
    static constexpr std::uint32_t expected_status = 200;
};

struct text_put : http_comm::request_record<std::string, void> {
    static constexpr std::uint32_t expected_status = 204;
    static std::string write_body(const std::string& body) { return body; }
};

template <class Kind>
Kind make_request(const char* method, std::string url, typename Kind::callback_type callback)
{
    Kind request;
    request.method = method;
    request.url = std::move(url);
    http_comm::complete_request(request, std::move(callback));
    return request;
}

using testing::tick_until;

class transport_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.start();
        config::enable_sdk = true;
        ASSERT_EQ(http_comm::init(), error::code::ok);
        set_limits(http_comm_impl::transfer_limits{.connect_timeout_ms = 2000, .stall_timeout_s = 2});
    }

    void TearDown() override
    {
        // A proxy is kept for the process: one a test named must not reach the next test's transport.
        set_http_proxy("");
        http_comm::shutdown();
        server.stop();
        http_comm::set_retry_clock({});
        config::enable_sdk = false;
    }

    static void set_limits(const http_comm_impl::transfer_limits& limits)
    {
        singleton<http_comm_impl::curl_task_submitter>::get()->set_limits(limits);
    }

    std::string url(const std::string& path) const { return server.base_url() + path; }

    // A file_put of the first `size` bytes of the file `name` in the scratch folder.
    file_put file_upload(const std::string& path, const std::string& name, std::uint64_t size,
                         file_put::callback_type callback) const
    {
        auto request = make_request<file_put>(http_comm::method_put, url(path), {});
        request.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Length", std::to_string(size)}};
        request.body = {files.file(name), size};
        http_comm::complete_request(request, std::move(callback));
        return request;
    }

    testing::backend_stand_in server;
    testing::temp_folder files;
};

inline testing::scripted_reply reply(int status, std::string body = {})
{
    testing::scripted_reply answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

} // namespace corvanta::test_support
