// One timeline for the crash video and its subtitles, on both Direct3D renderers: the main loop's
// schedule on a clock the test moves, an update that takes longer than three frame slots, and a game
// that changes its picture when it changes its keys. The saved video fills every slot of the time it
// covers, and each cue starts on the frame that first shows its keys' picture.
#include "helper/capture_schedule.h"
#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/renderer_context_dx12.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "renderer_fixture.h"
#include "testing/fixtures/temp_folder.h"
#include "video_fixture.h"

namespace corvanta::helper {
namespace {

using namespace renderer_testing;
using namespace std::chrono_literals;
using clock_type = capture_schedule::clock;

constexpr UINT width = 64;
constexpr UINT height = 48;
constexpr std::uint16_t fps = 10;
constexpr std::uint16_t seconds = 3;
constexpr std::int64_t frame_ms = 1000 / fps;

// The game of the test: red, then green with W held from 1.6 s, then blue with W and Space from 3.3 s.
struct game_state {
    rgb colour;
    std::uint64_t keys;
};

game_state game_at(clock_type::duration since_start)
{
    if (since_start < 1600ms) {
        return {{255, 0, 0}, 0};
    }
    if (since_start < 3300ms) {
        return {{0, 255, 0}, 1};
    }
    return {{0, 0, 255}, 3};
}

struct dx11_game {
    using renderer_type = dx11_offscreen_renderer_context;
    explicit dx11_game(test_block& shared) : texture(0, width, height)
    {
        shared_mem::store_release(shared.block().gpu_device_id, adapter_0_device_id);
        shared_mem::store_release(shared.block().texture_handle, texture.handle());
    }
    shared_texture_11 texture;
};

struct dx12_game {
    using renderer_type = renderer_context_dx12;
    explicit dx12_game(test_block& shared) : texture(0, width, height, name())
    {
        shared_mem::store_release(shared.block().gpu_device_id, adapter_0_device_id);
        publish_texture_name(shared.block(), name(), texture.handle());
    }
    static const std::string& name()
    {
        static const std::string unique = "crash-timeline-test-" + std::to_string(std::random_device{}());
        return unique;
    }
    shared_texture_12 texture;
};

// Which of the game's colours a decoded frame shows at its centre: 0 red, 1 green, 2 blue. Their
// lumas lie far apart.
int colour_index(const video_testing::decoded_frame& frame)
{
    const int luma = frame.y[(height / 2) * width + width / 2];
    int best = 0;
    int best_distance = 1 << 30;
    const rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int index = 0; index < 3; ++index) {
        const int distance = std::abs(luma - ((packed(colours[index]) >> 8) & 0xF8));
        if (distance < best_distance) {
            best_distance = distance;
            best = index;
        }
    }
    return best;
}

template <class Game>
class crash_timeline : public ::testing::Test {};

using games = ::testing::Types<dx11_game, dx12_game>;
TYPED_TEST_SUITE(crash_timeline, games);

TYPED_TEST(crash_timeline, a_slow_update_still_gives_a_video_as_long_as_the_time_it_covers)
{
    test_block shared;
    TypeParam game(shared);
    std::strcpy(shared.block().key_names[0], "W");
    std::strcpy(shared.block().key_names[1], "Space");
    shared.block().key_count = 2;
    typename TypeParam::renderer_type renderer(width, height);
    ASSERT_EQ(renderer.initialize(shared.client(), fps, fps, seconds, true, "h264"), std::error_code{});

    // The main loop for 4 s, each update taking 350 ms (3.5 frame slots), keys sampled after it.
    const clock_type::time_point start = clock_type::time_point{} + 1h;
    capture_schedule schedule(fps, fps, start);
    int updates = 0;
    for (auto now = start; now < start + 4s; now = std::max(now, schedule.next_due())) {
        const capture_work due = schedule.take_due(now);
        if (due.frame) {
            game.texture.write(bands(width, height, {game_at(now - start).colour}));
            ASSERT_EQ(renderer.update(due.frame_slot), std::error_code{});
            renderer.capture_frames(); // a queued Direct3D 12 draw runs before the game's next picture
            ++updates;
            now += 350ms;
        }
        if (due.keys) {
            shared_mem::store_release(shared.block().key_state, game_at(now - start).keys);
            renderer.sample_keys(schedule.milliseconds_since_start(now));
        }
    }
    ASSERT_EQ(updates, 12);

    testing::temp_folder crash;
    ASSERT_EQ(renderer.save_subtitle(crash.path().wstring()), std::error_code{});
    ASSERT_EQ(renderer.save_video(crash.path().wstring()), std::error_code{});

    // The newest key sample was taken at 4.2 s: the video covers the 3 s up to it, one frame a slot.
    const auto video = crash.path() / "CrashVideo.h264";
    EXPECT_EQ(video_testing::probe_stream(video).frames, std::uint64_t{fps} * seconds);
    const auto decoded = video_testing::decode_stream(video, width, height);
    ASSERT_EQ(decoded.size(), std::size_t{fps} * seconds);
    std::vector<std::int64_t> first_shown(3, -1);
    for (std::size_t index = 0; index < decoded.size(); ++index) {
        auto& first = first_shown[static_cast<std::size_t>(colour_index(decoded[index]))];
        if (first < 0) {
            first = static_cast<std::int64_t>(index) * frame_ms;
        }
    }

    // Each cue starts within one frame interval of the first frame that shows its picture, and the keys
    // held at the crash get the last cue, which ends where the video does.
    const std::string cues = read_text_file(crash.file("CrashVideo.vtt"));
    EXPECT_EQ(cues, "WEBVTT \r\n\r\n"
                    "0\r\n00:00:00.000 --> 00:00:00.450\r\n\r\n\r\n"
                    "1\r\n00:00:00.450 --> 00:00:02.200\r\nW, \r\n\r\n"
                    "2\r\n00:00:02.200 --> 00:00:03.000\r\nW, Space, \r\n\r\n");
    EXPECT_NEAR(first_shown[1], 450, frame_ms) << "green";
    EXPECT_NEAR(first_shown[2], 2200, frame_ms) << "blue";
}

} // namespace
} // namespace corvanta::helper
