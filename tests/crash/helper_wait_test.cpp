#include "capture/crash_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace corvanta::crash_handler {
namespace {

using namespace std::chrono_literals;

// Answers the given states in turn, then keeps answering the last one.
struct scripted_helper {
    std::vector<helper_state> states;
    std::size_t polls = 0;

    helper_state operator()()
    {
        const auto& state = states[std::min(polls, states.size() - 1)];
        ++polls;
        return state;
    }
};

TEST(helper_wait, ends_on_the_done_byte_whether_or_not_the_helper_still_runs)
{
    struct wait_case {
        std::vector<helper_state> states;
        helper_wait_result result;
        std::size_t polls;
    };
    const wait_case cases[] = {
        {{{true, true}}, helper_wait_result::done, 1},
        {{{true, false}, {true, false}, {true, true}}, helper_wait_result::done, 3},
        {{{true, false}, {false, true}}, helper_wait_result::done, 2},
        {{{true, false}, {true, false}, {false, false}}, helper_wait_result::helper_gone, 3},
        {{{false, false}}, helper_wait_result::helper_gone, 1},
    };
    for (const auto& test : cases) {
        scripted_helper helper{test.states};
        EXPECT_EQ(wait_for_helper(std::ref(helper), 10s), test.result);
        EXPECT_EQ(helper.polls, test.polls);
    }
}

TEST(helper_wait, charges_each_poll_one_and_a_half_times)
{
    // 10 ms polls against 150 ms: 15 polls if charged at their duration, 10 at one and a half times.
    // A loaded machine lengthens the polls, so the wall time bounds the charge from the other side:
    // the wait ends once one and a half times the time spent reaches the budget, never before 100 ms.
    std::size_t polls = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto result = wait_for_helper(
        [&] {
            ++polls;
            std::this_thread::sleep_for(10ms);
            return helper_state{true, false};
        },
        150ms);
    EXPECT_EQ(result, helper_wait_result::timed_out);
    EXPECT_LE(polls, 10u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
}

} // namespace
} // namespace corvanta::crash_handler
