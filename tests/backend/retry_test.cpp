// Retries over real HTTP. The retry scheduler reads a clock that moves on by a fixed step at each of
// its passes (a pass takes about 110 ms), so the back-off of a whole request (over 70 s) passes in a few
// seconds, and each wait can be counted in passes, which a loaded machine slows but cannot miscount.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "tests/backend/transport_fixture.h"

namespace corvanta::test_support {
namespace {

// How far the retry clock moves in one pass: in small steps while the first two waits (1 s and 2 s)
// run, so that they too take several passes, then in large ones.
std::int64_t pass_step_ms(std::size_t sends_so_far)
{
    return sends_so_far < 3 ? 500 : 2000;
}

// The retry clock: every reading is one pass of the scheduler.
struct pass_clock {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> readings;
    std::chrono::steady_clock::time_point shown{};

    std::chrono::steady_clock::time_point read(std::size_t sends_so_far)
    {
        std::lock_guard lock(mutex);
        readings.push_back(std::chrono::steady_clock::now());
        shown += std::chrono::milliseconds(pass_step_ms(sends_so_far));
        return shown;
    }

    std::size_t readings_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
    {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(readings.begin(), readings.end(), [&](auto at) { return at > from && at < to; }));
    }
};

class retry_test : public transport_test {
protected:
    void SetUp() override
    {
        http_comm::set_retry_clock([clock = clock_, sent = &server] { return clock->read(sent->request_count()); });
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

    std::shared_ptr<pass_clock> clock_ = std::make_shared<pass_clock>();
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
    const std::vector<std::int64_t> delays = {1000, 2000, 4000, 8000, 16000, 10000, 10000, 10000, 10000};
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].header("X-Qx-Traceid"), sent[0].header("X-Qx-Traceid"));
        EXPECT_EQ(sent[i].body, sent[0].body);
        EXPECT_EQ(sent[i].path, sent[0].path);
        // The resend comes at the first pass after which more than the delay was counted, delay / step + 1
        // passes that each began before the resend and ended after the answer. The first of them may have
        // read the clock just before the previous request reached the server, so at least one reading
        // fewer lies between the two sends. Passes while a request is in flight count nothing but add to
        // the readings; on loopback there are few.
        const auto least = static_cast<std::size_t>(delays[i - 1] / pass_step_ms(i) + 1);
        const std::size_t readings = clock_->readings_between(sent[i - 1].received_at, sent[i].received_at);
        EXPECT_GE(readings, least - 1) << "before send " << i + 1;
        EXPECT_LE(readings, least + 4) << "before send " << i + 1;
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
