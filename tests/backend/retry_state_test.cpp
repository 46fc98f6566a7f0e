/*
 * Tests for retry_state, which tracks one request through its sends. It needs an id before the
 * first send, judges each answer as final, a retry or stray, and measures the back-off wait only
 * through advance calls made after a retry verdict. The delay doubles from the initial value and
 * is then held at the cap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "backend/retry_state.h"

namespace corvanta::http_comm {
namespace {

using verdict = retry_state::verdict;

// Any id, 0 included, allows the first send; the assertion fails the calling test if it does not.
void start(retry_state& state)
{
    state.set_id(0);
    ASSERT_TRUE(state.begin_first_send());
}

// A status is final when status % 400 is below 100. For example, 404 gives 4, 850 gives 50 and
// 1299 gives 99, all final, while 500 gives 100 and may be retried.
TEST(is_non_retryable_status, is_the_remainder_by_400_below_100)
{
    for (const std::uint32_t status : {0u, 99u, 400u, 404u, 499u, 800u, 850u, 1299u}) {
        EXPECT_TRUE(is_non_retryable_status(status)) << status;
    }
    for (const std::uint32_t status : {100u, 200u, 201u, 204u, 302u, 399u, 500u, 503u, 599u, 700u}) {
        EXPECT_FALSE(is_non_retryable_status(status)) << status;
    }
}

TEST(retry_state, first_send_needs_an_id_and_happens_once)
{
    retry_state state(1000, 10000);
    EXPECT_FALSE(state.begin_first_send());
    state.set_id(4);
    EXPECT_TRUE(state.begin_first_send());
    EXPECT_FALSE(state.begin_first_send());
    EXPECT_EQ(state.attempts(), 1u);
}

// While a send is in flight, even 60 s of advance counts for nothing. After a retry verdict,
// exactly 1000 ms is not enough, and one more millisecond starts the second attempt.
TEST(retry_state, time_in_flight_is_never_counted)
{
    retry_state state(1000, 10000);
    start(state);
    EXPECT_FALSE(state.advance(60000));
    EXPECT_EQ(state.answer(503, 201, 10), verdict::retry);
    EXPECT_FALSE(state.advance(1000));
    EXPECT_TRUE(state.advance(1));
    EXPECT_EQ(state.attempts(), 2u);
}

// The delays are 1000, 2000, 4000, 8000 and 16000 ms. 16000 is the first doubling past the 10000
// cap and is used once; every later wait is the cap. After the tenth attempt, limit 10 makes the
// next answer final, and advance never starts another send.
TEST(retry_state, back_off_doubles_past_the_cap_once_then_stays_at_it)
{
    retry_state state(1000, 10000);
    start(state);
    std::vector<std::int64_t> waits;
    for (int send = 2; send <= 10; ++send) {
        ASSERT_EQ(state.answer(503, 201, 10), verdict::retry);
        std::int64_t waited = 0;
        while (!state.advance(100)) {
            waited += 100;
        }
        waits.push_back(waited + 100);
    }
    // Each wait is the first multiple of 100 ms that exceeds the delay.
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1100, 2100, 4100, 8100, 16100, 10100, 10100, 10100, 10100}));
    EXPECT_EQ(state.attempts(), 10u);
    EXPECT_EQ(state.answer(503, 201, 10), verdict::final_answer);
    EXPECT_TRUE(state.done());
    EXPECT_FALSE(state.advance(100000));
}

// An answer is final when its status equals the expected one, when the status is non-retryable, or
// when the attempt limit is reached; limit 1 already counts as reached after one send. A success
// status other than the expected one, such as 200 against 201, is retried.
TEST(retry_state, decides_final_answers_by_status_and_limit)
{
    struct row {
        std::uint32_t status;
        std::uint32_t expected;
        std::uint32_t limit;
        verdict outcome;
    };
    const std::vector<row> rows = {
        {201, 201, 10, verdict::final_answer}, {500, 201, 1, verdict::final_answer},
        {500, 201, 10, verdict::retry},        {200, 201, 10, verdict::retry},
        {200, 204, 10, verdict::retry},        {204, 204, 10, verdict::final_answer},
        {404, 201, 10, verdict::final_answer}, {0, 201, 10, verdict::final_answer},
        {850, 201, 10, verdict::final_answer}, {201, 200, 10, verdict::retry},
    };
    for (const auto& r : rows) {
        retry_state state(1000, 10000);
    start(state);
        EXPECT_EQ(state.answer(r.status, r.expected, r.limit), r.outcome) << r.status << " limit " << r.limit;
    }
}

// After a retry verdict, no send is outstanding until advance starts one. An answer arriving in
// that gap is reported as stray and does not finish the state.
TEST(retry_state, an_answer_without_an_outstanding_send_is_ignored)
{
    retry_state state(1000, 10000);
    start(state);
    ASSERT_EQ(state.answer(503, 201, 10), verdict::retry);
    EXPECT_EQ(state.answer(201, 201, 10), verdict::stray);
    EXPECT_FALSE(state.done());
}

} // namespace
} // namespace corvanta::http_comm
