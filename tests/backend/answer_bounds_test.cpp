// Every request ends with its callback, within a bounded time: an answer that cannot be built still
// arrives as a failure, and a server that trickles its answer is cut at the attempt's deadline.
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>

#include "backend/pending_request_pool.h"
#include "tests/backend/transport_fixture.h"

namespace corvanta::test_support {

// An answer record whose reader fails the way the body asks: as an allocation failure would, or
// with any other error.
struct failing_record {
    std::string text;
};

} // namespace corvanta::test_support

template <>
inline corvanta::test_support::failing_record
corvanta::http_comm::from_json<corvanta::test_support::failing_record>(const std::string& body)
{
    if (body == "out of memory") {
        throw std::bad_alloc();
    }
    if (body == "unreadable") {
        throw std::runtime_error("reader gave up");
    }
    return {body};
}

namespace corvanta::test_support {
namespace {

struct failing_get : http_comm::request_record<http_comm::no_body, failing_record> {
    static constexpr std::uint32_t expected_status = 200;
};

TEST_F(transport_test, an_answer_that_cannot_be_built_still_reaches_the_callback_as_a_failure)
{
    struct row {
        const char* body;
        std::uint32_t status;
        CURLcode code;
    };
    const std::vector<row> rows = {
        {"out of memory", 0, CURLE_OUT_OF_MEMORY},
        {"unreadable", 0, CURLE_WEIRD_SERVER_REPLY},
        {"fine", 200, CURLE_OK},
    };
    const auto pool = singleton<http_comm::pending_request_pool>::get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].body);
        const std::string path = "/answer/" + std::to_string(i);
        server.script("GET", path, {reply(200, rows[i].body)});
        std::vector<http_comm::http_response<failing_record>> answers;
        ASSERT_EQ(http_comm::send_request(make_request<failing_get>(
                      http_comm::method_get, url(path),
                      [&answers](const http_comm::http_response<failing_record>& a) { answers.push_back(a); })),
                  error::code::ok);
        ASSERT_TRUE(tick_until([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0].status, rows[i].status);
        EXPECT_EQ(answers[0].curl_code, rows[i].code);
        EXPECT_EQ(answers[0].url, url(path));
        // The request is over: queued for freeing like any answered one.
        EXPECT_TRUE(tick_until([&] { return pool->finished_count() == i + 1; }));
    }
}

TEST_F(transport_test, an_attempt_ends_at_its_deadline_however_steadily_bytes_trickle)
{
    // Bytes keep coming (10 a second, above the stall limit), but the whole answer would take 6 s.
    set_limits({.connect_timeout_ms = 2000, .stall_timeout_s = 2, .deadline_ms = 500});
    auto trickled = reply(200, std::string(60, 't'));
    trickled.fault = testing::reply_fault::trickle;
    trickled.byte_interval = std::chrono::milliseconds(100);
    server.script("GET", "/trickle", {trickled});

    std::vector<http_comm::http_response<echo_record>> answers;
    ASSERT_EQ(http_comm::send_request(make_request<plain_get>(
                  http_comm::method_get, url("/trickle"),
                  [&answers](const http_comm::http_response<echo_record>& a) { answers.push_back(a); })),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].status, 0u);
    EXPECT_EQ(answers[0].curl_code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(server.request_count(), 1u) << "a timed-out attempt is final";
    server.release_held();
}

TEST_F(transport_test, the_deadline_grows_with_the_request_body)
{
    // 500 ms, plus a second per 16 KiB of body: a 64 KiB body has 4.5 s for an answer that takes 1.5 s.
    set_limits({.connect_timeout_ms = 2000, .stall_timeout_s = 5, .deadline_ms = 500,
                .deadline_body_bytes_per_s = 16 * 1024});
    auto slow = reply(201);
    slow.delay = std::chrono::milliseconds(1500);
    server.script("POST", "/slow", {slow});

    struct row {
        std::size_t body_bytes;
        std::uint32_t status;
        CURLcode code;
    };
    for (const row& r : {row{0, 0, CURLE_OPERATION_TIMEDOUT}, row{64 * 1024, 201, CURLE_OK}}) {
        SCOPED_TRACE(r.body_bytes);
        std::vector<http_comm::http_response<echo_record>> answers;
        auto request = make_request<text_post>(http_comm::method_post, url("/slow"), {});
        request.body = std::string(r.body_bytes, 'b');
        http_comm::complete_request(
            request, [&answers](const http_comm::http_response<echo_record>& a) { answers.push_back(a); });
        ASSERT_EQ(http_comm::send_request(std::move(request)), error::code::ok);
        ASSERT_TRUE(tick_until([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0].status, r.status);
        EXPECT_EQ(answers[0].curl_code, r.code);
    }
}

TEST(attempt_deadline_ms, adds_a_second_per_rate_of_body_and_never_overflows)
{
    const http_comm_impl::transfer_limits defaults;
    EXPECT_EQ(http_comm_impl::attempt_deadline_ms(defaults, 0), 120000);
    EXPECT_EQ(http_comm_impl::attempt_deadline_ms(defaults, 32 * 1024), 121000);
    // The largest metadata file, 3 GiB: 120 s plus 98304 s.
    EXPECT_EQ(http_comm_impl::attempt_deadline_ms(defaults, 3ull << 30), 120000 + 98304000L);
    EXPECT_EQ(http_comm_impl::attempt_deadline_ms({.deadline_body_bytes_per_s = 1}, ~std::uint64_t{0}),
              std::numeric_limits<long>::max());
    EXPECT_EQ(http_comm_impl::attempt_deadline_ms({.deadline_ms = 0, .deadline_body_bytes_per_s = 3}, 2), 666);
}

} // namespace
} // namespace corvanta::test_support
