// The Direct3D 12 renderer against a texture the game shares by name: its settings checks and pipeline
// failures, the colour conversion of each tick into the ring, the aspect fit, new and resized
// textures and ticks while the name is rewritten, the adapter choice, and the crash output before and
// after stop.
#include "helper/renderer_context_dx12.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/shared_memory_context.h"
#include "renderer_fixture.h"
#include "testing/fixtures/temp_folder.h"
#include "video_fixture.h"

namespace corvanta::helper {
namespace {

using namespace renderer_testing;
using error = dx12_renderer_error;

constexpr UINT video_width = 64;
constexpr UINT video_height = 48;
const rgb red{255, 0, 0};
const rgb green{0, 255, 0};
const rgb blue{0, 0, 255};
const rgb white{255, 255, 255};

std::string fresh_name()
{
    std::random_device random;
    return "d3d12-renderers-test-" + std::to_string(random()) + std::to_string(random());
}

class dx12_renderer : public ::testing::Test {
protected:
    // The game shares a texture on `adapter` under a new name and names that adapter's device id.
    void share(UINT adapter, UINT width, UINT height, std::uint32_t device_id)
    {
        const auto name = fresh_name();
        game = std::make_unique<shared_texture_12>(adapter, width, height, name);
        shared_mem::store_release(shared.block().gpu_device_id, device_id);
        publish_texture_name(shared.block(), name, game->handle());
    }

    std::error_code start(std::uint16_t fps = 5, std::uint16_t kps = 4, std::uint16_t seconds = 1,
                          std::string format = "h264")
    {
        return renderer.initialize(shared.client(), fps, kps, seconds, true, std::move(format));
    }

    test_block shared;
    std::unique_ptr<shared_texture_12> game;
    renderer_context_dx12 renderer{video_width, video_height};
};

TEST(dx12_renderer_settings, are_checked_in_order_before_anything_is_made)
{
    struct settings_case {
        std::uint64_t width, height;
        std::uint16_t fps, kps, seconds;
        std::error_code expected;
    };
    const settings_case cases[] = {
        {64, 48, 0, 0, 0, error::FRAMERATE_LESS_THAN_OR_EQUAL_ZERO},
        {64, 48, 5, 0, 0, error::KPS_LESS_THAN_OR_EQUAL_ZERO},
        {64, 48, 5, 4, 0, error::DURATION_LESS_THAN_OR_EQUAL_ZERO},
        {15, 16, 5, 4, 1, error::VIDEO_WIDTH_TOO_SMALL},
        {16, 15, 5, 4, 1, error::VIDEO_HEIGHT_TOO_SMALL},
        // An empty texture name opens nothing: the pipeline is dropped again.
        {16, 16, 5, 4, 1, error::FAILED_TO_OPEN_NAMED_SHARED_HANDLE},
    };
    for (const auto& c : cases) {
        test_block shared;
        renderer_context_dx12 renderer(c.width, c.height);
        EXPECT_EQ(renderer.initialize(shared.client(), c.fps, c.kps, c.seconds, false, "h264"), c.expected)
            << c.width << "x" << c.height << " " << c.fps << " " << c.kps << " " << c.seconds;
        const video_testing::log_capture log;
        EXPECT_FALSE(renderer.is_ready());
        EXPECT_TRUE(log.contains("[CorvantaHelper] [error] Cannot continue main loop, Render Context is not ready"))
            << log.text();
        renderer.shutdown();
    }
}

TEST_F(dx12_renderer, converts_each_tick_like_the_direct3d_11_renderer)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red, green, blue, white}));
    ASSERT_EQ(start(), std::error_code{});
    EXPECT_TRUE(renderer.is_ready());
    ASSERT_EQ(renderer.update(0), std::error_code{});
    renderer.sample_keys(0);
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 1u);
    const rgb expected[] = {red, green, blue, white};
    for (UINT y = 0; y < video_height; ++y) {
        for (UINT x = 0; x < video_width; ++x) {
            ASSERT_EQ(pixel_at(frames[0], video_width, x, y), packed(expected[x / 16])) << x << "," << y;
        }
    }
    EXPECT_EQ(shared.block().frames_held, 1);
    EXPECT_EQ(shared.block().key_ring_index, 1);
}

TEST_F(dx12_renderer, a_narrower_game_is_drawn_whole_between_bars)
{
    // 3:4 into 4:3: PosScale (0.5625, 1) gives the box of columns 14 to 49, which shows all four bands
    // of the game, 9 columns each, as the Direct3D 11 renderer does (no band is cropped away).
    share(0, 36, 48, adapter_0_device_id);
    game->write(bands(36, 48, {red, green, blue, white}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    const auto frame = renderer.capture_frames().at(0);
    const rgb band[] = {red, green, blue, white};
    for (UINT x = 0; x < video_width; ++x) {
        const auto expected = x < 14 || x >= 50 ? packed_bar() : packed(band[(x - 14) / 9]);
        EXPECT_EQ(pixel_at(frame, video_width, x, 20), expected) << x;
    }
}

TEST_F(dx12_renderer, the_ring_takes_a_new_texture_every_tick_oldest_first)
{
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(3, 2, 1), std::error_code{});
    const rgb colours[] = {red, green, blue, white, {10, 200, 30}};
    for (int tick = 0; tick < 5; ++tick) {
        game->write(bands(video_width, video_height, {colours[tick]}));
        ASSERT_EQ(renderer.update(tick), std::error_code{});
        EXPECT_EQ(shared.block().frames_held, std::min(tick + 1, 3));
        // The tick's draw may still be queued when update returns; a capture runs after it, so the
        // game's next picture cannot overtake it.
        renderer.capture_frames();
    }
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixel_at(frames[i], video_width, 5, 5), packed(colours[i + 2])) << i;
    }
}

TEST_F(dx12_renderer, follows_a_texture_the_game_shares_anew_and_fails_on_a_name_that_opens_nothing)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    auto first = std::move(game);
    share(0, video_width, video_height, adapter_0_device_id); // same size, new name
    game->write(bands(video_width, video_height, {green}));
    ASSERT_EQ(renderer.update(1), std::error_code{});
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(pixel_at(frames[1], video_width, 32, 10), packed(green));

    publish_texture_name(shared.block(), "d3d12-no-such-texture", game->handle());
    EXPECT_EQ(renderer.update(2), make_error_code(error::FAILED_TO_OPEN_NAMED_SHARED_HANDLE));
    publish_texture_name(shared.block(), "", game->handle());
    EXPECT_EQ(renderer.update(3), make_error_code(error::FAILED_TO_OPEN_NAMED_SHARED_HANDLE));
}

TEST_F(dx12_renderer, a_tick_while_the_library_rewrites_the_name_draws_the_last_picture)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});

    // The library re-creates its texture: the handle is cleared and the new name half written over
    // the old one, which leaves a name that opens nothing.
    const auto next = "d3d12-next-" + fresh_name();
    shared_mem::store_release(shared.block().texture_handle, 0);
    std::memcpy(shared.block().texture_name, next.c_str(), next.size() / 2);
    ASSERT_EQ(renderer.update(1), std::error_code{});

    auto previous = std::move(game);
    game = std::make_unique<shared_texture_12>(0, video_width, video_height, next);
    game->write(bands(video_width, video_height, {green}));
    publish_texture_name(shared.block(), next, game->handle());
    ASSERT_EQ(renderer.update(2), std::error_code{});

    EXPECT_EQ(pixels_at(renderer.capture_frames(), video_width, 32, 10), packed_each({red, red, green}));
}

TEST_F(dx12_renderer, a_tick_whose_list_does_not_close_submits_nothing_and_says_so)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    // The game holds the texture outside COMMON: the draw that samples it breaks the list.
    game->leave_in(D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(renderer.update(1), make_error_code(error::FAILED_TO_CLOSE_COMMAND_LIST));

    // The device still works: a list that cannot run would have removed it.
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_FALSE(frames[0].empty());
    EXPECT_EQ(pixel_at(frames[0], video_width, 32, 10), packed(red));
}

TEST_F(dx12_renderer, opens_the_texture_on_the_adapter_the_block_names)
{
    share(1, video_width, video_height, adapter_1_device_id);
    game->write(bands(video_width, video_height, {blue}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    EXPECT_EQ(pixel_at(renderer.capture_frames().at(0), video_width, 1, 1), packed(blue));
    renderer.shutdown();

    renderer_context_dx12 other(video_width, video_height);
    shared_mem::store_release(shared.block().gpu_device_id, 0x1234u);
    EXPECT_EQ(other.initialize(shared.client(), 5, 4, 1, true, "h264"),
              make_error_code(error::FAILED_TO_OPEN_SHARED_HANDLE)); // adapter 0 cannot open adapter 1's texture
}

TEST_F(dx12_renderer, saves_on_a_crash_and_nothing_after_stop)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(5, 4, 1), std::error_code{});
    std::strcpy(shared.block().key_names[0], "Space");
    shared.block().key_count = 1;
    for (int tick = 0; tick < 3; ++tick) {
        game->write(bands(video_width, video_height, {{40, static_cast<std::uint8_t>(70 * tick), 90}}));
        shared.block().key_state = tick == 1 ? 1 : 0;
        ASSERT_EQ(renderer.update(tick), std::error_code{});
        renderer.sample_keys(tick * 250);
        renderer.capture_frames(); // lets the queued draw run before the game's next picture
    }
    EXPECT_EQ(renderer.save_subtitle(crash.path().wstring()), std::error_code{});
    // The subtitles are written: later ticks still store frames but take no key samples.
    ASSERT_EQ(renderer.update(3), std::error_code{});
    renderer.sample_keys(750);
    EXPECT_EQ(shared.block().key_ring_index, 3);
    EXPECT_EQ(renderer.save_video(crash.path().wstring()), std::error_code{});
    const auto facts = video_testing::probe_stream(crash.path() / "CrashVideo.h264");
    EXPECT_EQ(facts.width, video_width);
    EXPECT_EQ(facts.height, video_height);
    EXPECT_EQ(facts.frames, 4u);
    EXPECT_NE(read_text_file(crash.file("CrashVideo.vtt")).find("Space, "), std::string::npos);

    testing::temp_folder later;
    renderer.stop();
    EXPECT_FALSE(renderer.is_running());
    const video_testing::log_capture log;
    EXPECT_EQ(renderer.save_subtitle(later.path().wstring()), std::error_code{});
    EXPECT_EQ(renderer.save_video(later.path().wstring()), std::error_code{});
    EXPECT_TRUE(std::filesystem::is_empty(later.path()));
    EXPECT_EQ(log.text(), "");
}

TEST_F(dx12_renderer, a_save_that_fails_is_reported_as_failed)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(5, 4, 1), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    renderer.sample_keys(0);
    const auto missing = (crash.path() / "missing").wstring();
    const video_testing::log_capture log;
    EXPECT_EQ(renderer.save_subtitle(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(renderer.save_video(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(log.contains("[CorvantaHelper] [info] Saving Subtitle...DONE!")) << log.text();
    EXPECT_FALSE(log.contains("[CorvantaHelper] [info] Saving Video...DONE!")) << log.text();
}

TEST_F(dx12_renderer, refuses_every_format_but_h264_without_reading_back)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    for (const std::string format : {"mp4", "avi"}) {
        renderer_context_dx12 renderer(video_width, video_height);
        ASSERT_EQ(renderer.initialize(shared.client(), 5, 4, 1, true, format), std::error_code{});
        // Before any frame the empty capture is what is reported.
        EXPECT_EQ(renderer.save_video(crash.path().wstring()),
                  make_error_code(error::CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA));
        ASSERT_EQ(renderer.update(0), std::error_code{});
        EXPECT_EQ(renderer.save_video(crash.path().wstring()), make_error_code(error::VIDEO_FORMAT_NOT_SUPPORTED))
            << format;
    }
    EXPECT_FALSE(std::filesystem::exists(crash.path() / "CrashVideo.h264"));
}

TEST(dx12_renderer_timing, a_tick_returns_with_its_frame_drawn)
{
    // The frame must be the picture of its own tick: the game's next picture, shared right after the
    // tick, may not reach it. A video this size keeps the stand-in's draw long enough to be overtaken.
    test_block shared;
    const auto name = fresh_name();
    shared_texture_12 game(0, video_width, video_height, name);
    shared_mem::store_release(shared.block().gpu_device_id, adapter_0_device_id);
    publish_texture_name(shared.block(), name, game.handle());
    renderer_context_dx12 renderer(640, 360);
    ASSERT_EQ(renderer.initialize(shared.client(), 5, 4, 1, true, "h264"), std::error_code{});
    const rgb colours[] = {red, green, blue};
    for (int tick = 0; tick < 3; ++tick) {
        game.write(bands(video_width, video_height, {colours[tick]}));
        ASSERT_EQ(renderer.update(tick), std::error_code{});
    }
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 3u);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(pixel_at(frames[tick], 640, 320, 180), packed(colours[tick])) << tick;
    }
}

} // namespace
} // namespace corvanta::helper
