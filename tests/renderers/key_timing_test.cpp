// Key times in the subtitles whatever the key rate is against the frame rate: the capture schedule paces
// frames and key samples on one clock (here a clock the test moves), the Direct3D 11 renderer keeps each
// key sample with its time, and the subtitle cues span the time the key was really held, on the video's
// own time.
#include "helper/capture_schedule.h"
#include "helper/dx11_offscreen_renderer_context.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "renderer_fixture.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::helper {
namespace {

using namespace renderer_testing;
using namespace std::chrono_literals;
using clock_type = capture_schedule::clock;

std::string cue_time(std::int64_t ms)
{
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

struct rates {
    std::uint16_t fps;
    std::uint16_t kps;
};

class key_timing : public ::testing::TestWithParam<rates> {};

TEST_P(key_timing, a_cue_spans_the_time_the_key_was_held)
{
    constexpr UINT width = 64, height = 48;
    constexpr std::uint16_t seconds = 3;
    const auto [fps, kps] = GetParam();
    test_block shared;
    shared_texture_11 game(0, width, height);
    shared_mem::store_release(shared.block().gpu_device_id, adapter_0_device_id);
    shared_mem::store_release(shared.block().texture_handle, game.handle());
    std::strcpy(shared.block().key_names[0], "W");
    shared.block().key_count = 1;
    dx11_offscreen_renderer_context renderer(width, height);
    ASSERT_EQ(renderer.initialize(shared.client(), fps, kps, seconds, true, "h264"), std::error_code{});

    // Five seconds of the main loop, W held from 3.4 s to 4.6 s.
    const clock_type::time_point start = clock_type::time_point{} + 1h;
    capture_schedule schedule(fps, kps, start);
    int frames = 0;
    for (auto now = start; now < start + 5s; now = schedule.next_due()) {
        const bool held = now >= start + 3400ms && now < start + 4600ms;
        shared_mem::store_release(shared.block().key_state, std::uint64_t{held ? 1u : 0u});
        const capture_work due = schedule.take_due(now);
        if (due.frame) {
            ASSERT_EQ(renderer.update(due.frame_slot), std::error_code{});
            ++frames;
        }
        if (due.keys) {
            renderer.sample_keys(schedule.milliseconds_since_start(now));
        }
    }
    EXPECT_EQ(frames, 5 * fps);
    EXPECT_EQ(shared.block().frames_held, fps * seconds);

    testing::temp_folder crash;
    ASSERT_EQ(renderer.save_subtitle(crash.path().wstring()), std::error_code{});
    // The video holds the last 3 s, from 2 s to 5 s; the cues cover the same 3 s, the last up to its end.
    const std::string expected = "WEBVTT \r\n\r\n"
                                 "0\r\n" + cue_time(0) + " --> " + cue_time(1400) + "\r\n\r\n\r\n"
                                 "1\r\n" + cue_time(1400) + " --> " + cue_time(2600) + "\r\nW, \r\n\r\n"
                                 "2\r\n" + cue_time(2600) + " --> " + cue_time(3000) + "\r\n\r\n\r\n";
    EXPECT_EQ(read_text_file(crash.file("CrashVideo.vtt")), expected);
}

INSTANTIATE_TEST_SUITE_P(rates, key_timing,
                         ::testing::Values(rates{10, 5}, rates{10, 10}, rates{5, 20}),
                         [](const auto& info) {
                             return "fps_" + std::to_string(info.param.fps) + "_kps_" + std::to_string(info.param.kps);
                         });

TEST(capture_schedule, each_stream_keeps_its_own_slots_and_a_long_tick_takes_the_slot_it_ends_in)
{
    const clock_type::time_point start = clock_type::time_point{} + 1h;
    capture_schedule schedule(4, 3, start); // frames every 250 ms, keys every 333.3 ms
    struct step {
        std::chrono::milliseconds at;
        bool frame, keys;
        std::int64_t frame_slot;
        std::chrono::nanoseconds next;
    };
    const step steps[] = {
        {0ms, true, true, 0, 250ms},
        {250ms, true, false, 1, 333333333ns},
        {333ms, false, false, 0, 333333333ns}, // woken early: nothing is due yet
        {334ms, false, true, 0, 500ms},
        // A tick that ran to 1.3 s: each stream is due once, the frame in the slot it is taken in (slots
        // 2 to 4 are missed), and goes on from its next slot.
        {1300ms, true, true, 5, 1333333333ns},
        {1334ms, false, true, 0, 1500ms},
    };
    for (const auto& s : steps) {
        const capture_work due = schedule.take_due(start + s.at);
        EXPECT_EQ(due.frame, s.frame) << s.at.count();
        EXPECT_EQ(due.keys, s.keys) << s.at.count();
        if (s.frame) {
            EXPECT_EQ(due.frame_slot, s.frame_slot) << s.at.count();
        }
        EXPECT_EQ(schedule.next_due() - start, s.next) << s.at.count();
        EXPECT_EQ(schedule.milliseconds_since_start(start + s.at), s.at.count());
    }
    // A rate of 0 is paced like 1 a second.
    capture_schedule idle(0, 0, start);
    EXPECT_TRUE(idle.take_due(start).frame);
    EXPECT_EQ(idle.next_due() - start, 1s);
}

} // namespace
} // namespace corvanta::helper
