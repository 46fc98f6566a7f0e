// Retries over real HTTP. The retry scheduler runs on a clock 25 times faster than real time, so the
// back-off of a whole request (over 70 s) passes in a few seconds.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/backend/transport_fixture.h"

namespace corvanta::test_support {
namespace {

constexpr int clock_speed = 25;

class retry_test : public transport_test {
protected:
    void SetUp() override
    {
        const auto origin = std::chrono::steady_clock::now();
        http_comm::set_retry_clock([origin] { return origin + (std::chrono::steady_clock::now() - origin) * clock_speed; });
        transport_test::SetUp();
    }

    // Sends one text_post to `path` and returns every final answer that reached the callback.
    std::vector<http_comm::http_response<echo_record>> send_and_collect(const std::string& path,
                                                                        std::size_t expected_requests)
    {
        std::vector<http_comm::http_response<echo_record>> answers;
        auto request = make_request<text_post>(http_comm::method_post, url(path), {});
        request.headers = {{"X-Qx-Traceid", http_comm::make_trace_id()}};
        request.body = "{\"same\":true}";
        http_comm::complete_request(request,
                                    [&answers](const http_comm::http_response<echo_record>& a) { answers.push_back(a); });
        EXPECT_EQ(http_comm::send_request(std::move(request)), error::code::ok);
        EXPECT_TRUE(tick_until([&] { return !answers.empty(); }, std::chrono::seconds(30)));
        // Nothing further arrives: the answer was final.
        tick_until([] { return false; }, std::chrono::milliseconds(400));
        EXPECT_EQ(server.request_count(), expected_requests);
        return answers;
    }
};

TEST_F(retry_test, a_server_error_is_retried_ten_times_with_back_off_and_identical_requests)
{
    server.script("POST", "/busy", {reply(503, "busy")});
    const auto answers = send_and_collect("/busy", 10);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 503u);
    EXPECT_EQ(answers[0].body, "busy");

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 10u);
    const std::vector<long> least_waits = {1000, 2000, 4000, 8000, 16000, 10000, 10000, 10000, 10000};
    // The scheduler charges whole passes, and a pass may have begun before the answer that starts a
    // wait arrived: a retry can leave early by as much as that request's round trip. Allow 40 ms of it.
    constexpr long round_trip_allowance = 40 * clock_speed;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].header("X-Qx-Traceid"), sent[0].header("X-Qx-Traceid"));
        EXPECT_EQ(sent[i].body, sent[0].body);
        EXPECT_EQ(sent[i].path, sent[0].path);
        const auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(
                                (sent[i].received_at - sent[i - 1].received_at) * clock_speed)
                                .count();
        EXPECT_GT(scaled, least_waits[i - 1] - round_trip_allowance) << "before send " << i + 1;
        EXPECT_LT(scaled, least_waits[i - 1] + 8000) << "before send " << i + 1;
    }
}

TEST_F(retry_test, the_answer_rule_decides_how_often_a_request_is_sent)
{
    struct row {
        std::vector<int> statuses;
        bool sdk_enabled;
        std::size_t sends;
        std::uint32_t delivered;
    };
    const std::vector<row> rows = {
        {{404}, true, 1, 404},
        {{850}, true, 1, 850},
        {{500}, false, 1, 500},
        {{200, 201}, true, 2, 201},
        {{500, 302, 201}, true, 3, 201},
    };
    for (const auto& r : rows) {
        server.clear_requests();
        server.clear_scripts();
        std::vector<testing::scripted_reply> replies;
        for (const int status : r.statuses) {
            replies.push_back(reply(status));
        }
        server.script("POST", "/rule", replies);
        config::enable_sdk = r.sdk_enabled;
        const auto answers = send_and_collect("/rule", r.sends);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, r.delivered) << r.statuses.front();
    }
}

} // namespace
} // namespace corvanta::test_support
