// The stretch of time a crash video covers and the slots each held frame fills in it.
#include "helper/video_timeline.h"

#include <gtest/gtest.h>

#include <numeric>

namespace corvanta::helper {
namespace {

TEST(video_timeline, each_frame_fills_the_slots_up_to_the_next_and_the_newest_slots_are_kept)
{
    struct timeline_case {
        const char* what;
        std::vector<std::int64_t> frame_slots;
        std::optional<std::int64_t> newest_key_ms;
        std::size_t slot_count;
        std::size_t first_position;
        std::vector<std::size_t> slots;
        std::int64_t start_ms, end_ms;
    };
    // 10 frames a second: slot n starts at 100 n ms.
    const timeline_case cases[] = {
        {"every slot captured", {5, 6, 7, 8}, 850, 10, 0, {1, 1, 1, 1}, 500, 900},
        {"missed slots repeat the frame before them", {0, 3, 7, 10}, 1050, 20, 0, {3, 4, 3, 1}, 0, 1100},
        {"the newest frame stands up to the newest key sample", {0, 3}, 690, 20, 0, {3, 4}, 0, 700},
        {"no key sample", {0, 3}, std::nullopt, 20, 0, {3, 1}, 0, 400},
        {"a key sample older than the newest frame", {0, 3}, 120, 20, 0, {3, 1}, 0, 400},
        // Slots 13 to 42: the frame of slot 10 fills 13 alone, older frames stand for nothing kept.
        {"only the newest slots are kept", {0, 3, 7, 10, 14, 38}, 4200, 30, 3, {1, 24, 5}, 1300, 4300},
        {"a window starting on a frame", {0, 3, 7, 10}, 1050, 4, 2, {3, 1}, 700, 1100},
        {"a window of one slot", {0, 3, 7, 10}, 1090, 1, 3, {1}, 1000, 1100},
    };
    for (const auto& c : cases) {
        const video_window window = video_window_for(c.frame_slots, c.newest_key_ms, 10, c.slot_count);
        EXPECT_EQ(window.first_position, c.first_position) << c.what;
        EXPECT_EQ(window.slots, c.slots) << c.what;
        EXPECT_EQ(window.start_ms, c.start_ms) << c.what;
        EXPECT_EQ(window.end_ms, c.end_ms) << c.what;
        const auto filled = std::accumulate(window.slots.begin(), window.slots.end(), std::size_t{0});
        EXPECT_EQ(static_cast<std::int64_t>(filled) * 100, window.end_ms - window.start_ms)
            << c.what << ": played at its frame rate, the video lasts the time it covers";
    }
}

TEST(video_timeline, slot_times_at_a_rate_that_does_not_divide_a_second)
{
    // 30 frames a second: slot 29 starts at 966.7 ms and slot 60 ends at 2033.3 ms.
    const std::vector<std::int64_t> frame_slots{29, 45, 60};
    const video_window window = video_window_for(frame_slots, 2020, 30, 300);
    EXPECT_EQ(window.slots, (std::vector<std::size_t>{16, 15, 1}));
    EXPECT_EQ(window.start_ms, 966);
    EXPECT_EQ(window.end_ms, 2033);
}

} // namespace
} // namespace corvanta::helper
