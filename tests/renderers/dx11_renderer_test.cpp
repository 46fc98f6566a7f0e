// The Direct3D 11 renderer against a texture the game shares by handle: its settings checks, the colour
// conversion of each tick into the ring, the aspect fit, new and resized textures, the adapter choice,
// and what it saves on a crash.
#include "helper/dx11_offscreen_renderer_context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helper/d3d_renderer_support.h"
#include "helper/shared_memory_context.h"
#include "renderer_fixture.h"
#include "testing/fixtures/temp_folder.h"
#include "video_fixture.h"

namespace corvanta::helper {
namespace {

using namespace renderer_testing;
using error = dx11_renderer_error;

// A 4:3 target of 64 x 48, so four equal bands of the game's picture are 16 columns wide each; the
// tests index bands by x / 16.
constexpr UINT video_width = 64;
constexpr UINT video_height = 48;
// Converted pixels are compared to packed() of these colours exactly, with no tolerance, so each
// band must come through the conversion unchanged.
const rgb red{255, 0, 0};
const rgb green{0, 255, 0};
const rgb blue{0, 0, 255};
const rgb white{255, 255, 255};

// Each test gets a fresh block, game texture and 64 x 48 renderer; share() must come before
// start(), because an empty block fails initialize with FAILED_TO_OPEN_SHARED_RESOURCE, as the
// settings test shows.
class dx11_renderer : public ::testing::Test {
protected:
    // The game shares a texture on `adapter` and names that adapter's device id in the block.
    void share(UINT adapter, UINT width, UINT height, std::uint32_t device_id)
    {
        // Assigning a new texture destroys the one held before, unless the test has first moved it
        // out to keep it alive, as follows_a_texture_the_game_shares_anew does.
        game = std::make_unique<shared_texture_11>(adapter, width, height);
        shared_mem::store_release(shared.block().gpu_device_id, device_id);
        // The handle is written after the device id, so the block never names a new texture before
        // it names that texture's adapter.
        shared_mem::store_release(shared.block().texture_handle, game->handle());
    }

    // Defaults are 5 fps, 4 kps, one second and "h264"; tests that need a smaller ring, such as 3
    // frames, pass their own values.
    std::error_code start(std::uint16_t fps = 5, std::uint16_t kps = 4, std::uint16_t seconds = 1,
                          std::string format = "h264")
    {
        return renderer.initialize(shared.client(), fps, kps, seconds, true, std::move(format));
    }

    // Members are destroyed in reverse order, so the renderer goes first, before the game's
    // texture and the block it reads.
    test_block shared;
    std::unique_ptr<shared_texture_11> game;
    dx11_offscreen_renderer_context renderer{video_width, video_height};
};

// Each case passes exactly the checks before the one it expects to fail, so the order is
// framerate, kps, duration, width, then height; 15 is rejected and 16 accepted for both sizes.
TEST(dx11_renderer_settings, are_checked_in_order_before_anything_is_made)
{
    struct settings_case {
        std::uint64_t width, height;
        std::uint16_t fps, kps, seconds;
        std::error_code expected;
    };
    // The last case gives value_too_large rather than the open failure that the 16 x 16 case gets,
    // so that check comes before the shared resource is opened.
    const settings_case cases[] = {
        {64, 48, 0, 0, 0, error::FRAMERATE_LESS_THAN_OR_EQUAL_ZERO},
        {64, 48, 5, 0, 0, error::KPS_LESS_THAN_OR_EQUAL_ZERO},
        {64, 48, 5, 4, 0, error::DURATION_LESS_THAN_OR_EQUAL_ZERO},
        {15, 15, 5, 4, 1, error::VIDEO_WIDTH_TOO_SMALL},
        {16, 15, 5, 4, 1, error::VIDEO_HEIGHT_TOO_SMALL},
        // Accepted sizes go on to the pipeline, which finds no shared texture in this block.
        {16, 16, 5, 4, 1, error::FAILED_TO_OPEN_SHARED_RESOURCE},
        {65535, 65535, 65535, 1, 65535, std::make_error_code(std::errc::value_too_large)},
    };
    // A new block and renderer per case keep one case's state out of the next, and shutdown runs
    // after a failed initialize too.
    for (const auto& c : cases) {
        test_block shared;
        shared.block().frames_held = 9;
        dx11_offscreen_renderer_context renderer(c.width, c.height);
        EXPECT_EQ(renderer.initialize(shared.client(), c.fps, c.kps, c.seconds, false, "h264"), c.expected)
            << c.width << "x" << c.height << " " << c.fps << " " << c.kps << " " << c.seconds;
        renderer.shutdown();
    }
}

// Arguments are the game's size, then the video's; the x or y factor shrinks by the ratio of the
// two aspects. For 1280 x 1024 into 1920 x 1080: 1.25 / 1.777… = 0.703125 on x. For 2560 x 1080:
// 1.777… / 2.370… = 0.75 on y. Equal aspects give 1, 1.
TEST(aspect_fit, keeps_the_game_picture_in_proportion)
{
    using scale = std::array<float, 4>;
    EXPECT_EQ(aspect_fit_scale(1280, 1024, 1920, 1080), (scale{0.703125f, 1, 1, 1}));
    EXPECT_EQ(aspect_fit_scale(2560, 1080, 1920, 1080), (scale{1, 0.75f, 1, 1}));
    EXPECT_EQ(aspect_fit_scale(1280, 720, 1920, 1080), (scale{1, 1, 1, 1}));
}

TEST_F(dx11_renderer, converts_each_tick_into_the_ring)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red, green, blue, white}));
    ASSERT_EQ(start(), std::error_code{});
    // A successful initialize leaves the block's frame count at 0.
    EXPECT_EQ(shared.block().frames_held, 0);

    // The frame is counted by update; the key ring index moves only with sample_keys.
    ASSERT_EQ(renderer.update(0), std::error_code{});
    renderer.sample_keys(0);
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 1u);
    // Each captured frame holds exactly width x height packed pixels, one per position, read with
    // pixel_at(frame, width, x, y).
    ASSERT_EQ(frames[0].size(), std::size_t{video_width} * video_height);
    const rgb expected[] = {red, green, blue, white};
    for (UINT y = 0; y < video_height; ++y) {
        for (UINT x = 0; x < video_width; ++x) {
            // Column 17, for example, gives 17 / 16 = 1, the green band; every row must match, so
            // the conversion has no vertical offset.
            ASSERT_EQ(pixel_at(frames[0], video_width, x, y), packed(expected[x / 16])) << x << "," << y;
        }
    }
    EXPECT_EQ(shared.block().frames_held, 1);
    EXPECT_EQ(shared.block().key_ring_index, 1);
}

TEST_F(dx11_renderer, a_narrower_game_gets_bars_at_the_sides)
{
    // With 0.5 on x the picture spans half of the 64 columns, centred: columns 16 to 47, with bars
    // at 0 to 15 and 48 to 63.
    share(0, 32, 48, adapter_0_device_id); // 2:3 into 4:3: PosScale (0.5, 1)
    game->write(bands(32, 48, {red, blue}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    const auto frame = renderer.capture_frames().at(0);
    for (UINT x = 0; x < video_width; ++x) {
        // Each 16-column band of the 32-wide game is drawn at the same width: red on 16 to 31,
        // blue on 32 to 47. Row 20 lies inside the picture.
        const auto expected = x < 16 || x >= 48 ? packed_bar() : packed(x < 32 ? red : blue);
        EXPECT_EQ(pixel_at(frame, video_width, x, 20), expected) << x;
    }
}

TEST_F(dx11_renderer, the_ring_holds_the_newest_frames_oldest_first)
{
    share(0, video_width, video_height, adapter_0_device_id);
    // Only 3 frames fit in the ring, so ticks 0 and 1 are dropped once tick 4 is stored.
    ASSERT_EQ(start(3, 2, 1), std::error_code{}); // 3 frames, 2 key samples
    const rgb colours[] = {red, green, blue, white, {10, 200, 30}};
    for (int tick = 0; tick < 5; ++tick) {
        game->write(bands(video_width, video_height, {colours[tick]}));
        shared.block().key_state = 1u << tick;
        ASSERT_EQ(renderer.update(tick), std::error_code{});
        renderer.sample_keys(tick * 200);
        // The held count grows 1, 2, 3 and then stays at 3 for ticks 3 and 4.
        EXPECT_EQ(shared.block().frames_held, std::min(tick + 1, 3));
    }
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Oldest first: frames[0] is tick 2, so frames[i] shows colours[i + 2].
        EXPECT_EQ(pixel_at(frames[i], video_width, 5, 5), packed(colours[i + 2])) << i;
    }
    EXPECT_EQ(shared.block().key_ring_index, 3); // K - 1 once the key ring of 2 x 1 + 2 samples wraps
}

TEST_F(dx11_renderer, follows_a_texture_the_game_shares_anew)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});

    // Same size, new texture (the library made it again): the picture follows it.
    auto first = std::move(game);
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {green}));
    ASSERT_EQ(renderer.update(1), std::error_code{});
    // A new size: the aspect fit follows too.
    share(0, 32, 48, adapter_0_device_id);
    game->write(bands(32, 48, {blue}));
    ASSERT_EQ(renderer.update(2), std::error_code{});

    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 3u);
    // Column 32 lies inside the picture at both sizes, 64 wide and 32 wide (columns 16 to 47), so
    // it shows each tick's colour.
    EXPECT_EQ(pixels_at(frames, video_width, 32, 10), packed_each({red, green, blue}));
    // Column 2 is in the left bar only once the picture is 32 wide, which shows the fit was redone
    // for the third frame.
    EXPECT_EQ(pixel_at(frames[2], video_width, 2, 10), packed_bar());
}

TEST_F(dx11_renderer, a_handle_that_does_not_open_ends_the_tick_before_drawing)
{
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(), std::error_code{});
    // A non-zero handle that opens nothing is an error, unlike the zero handle in the next test.
    shared_mem::store_release(shared.block().texture_handle, 0x5eed); // names nothing, and stays
    EXPECT_EQ(renderer.update(0), make_error_code(error::FAILED_TO_OPEN_SHARED_RESOURCE));
    // The failed tick counts no frame and moves no key index.
    EXPECT_EQ(shared.block().frames_held, 0);
    EXPECT_EQ(shared.block().key_ring_index, 0);
}

TEST_F(dx11_renderer, a_tick_while_the_library_has_no_texture_draws_the_last_picture)
{
    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {red}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});

    // The library could not make its texture again, cleared the handle and let the old texture go.
    shared_mem::store_release(shared.block().texture_handle, 0);
    game.reset();
    // A zero handle is not an error: the tick stores the last picture again, so the ring reads
    // red, red, green.
    ASSERT_EQ(renderer.update(1), std::error_code{});

    share(0, video_width, video_height, adapter_0_device_id);
    game->write(bands(video_width, video_height, {green}));
    ASSERT_EQ(renderer.update(2), std::error_code{});

    EXPECT_EQ(pixels_at(renderer.capture_frames(), video_width, 32, 10), packed_each({red, red, green}));
}

TEST(adapter_choice, prefers_the_luid_and_falls_back_to_the_device_id)
{
    struct adapter_case {
        std::uint64_t luid;
        std::uint32_t device_id;
        // Adapters 1 and 2 share adapter_1_device_id in these cases, so only a LUID tells them
        // apart.
        int expected; // index of the adapter taken, -1 for none (the default adapter)
    };
    const adapter_case cases[] = {
        {adapter_luids[2], adapter_1_device_id, 2}, // the second card of a model: only its LUID finds it
        {adapter_luids[1], adapter_0_device_id, 1}, // the LUID wins over the device id
        {0, adapter_1_device_id, 1},                // a block without a LUID: the first card of that model
        {0x9999, adapter_1_device_id, 1},           // a LUID no adapter has (the card is gone)
        {0x9999, 0x1234, -1},
        {0, 0, -1},
    };
    com_ptr<IDXGIFactory1> factory;
    // One factory serves every case; adapter_for enumerates its adapters.
    ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.put())), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.luid << " " << c.device_id);
        const auto adapter = adapter_for(factory.get(), c.luid, c.device_id);
        // A null result means no adapter matched, exactly in the cases that expect -1.
        ASSERT_EQ(adapter != nullptr, c.expected >= 0);
        if (adapter) {
            DXGI_ADAPTER_DESC1 desc{};
            ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
            // The match is checked by rebuilding the LUID from the adapter's description and
            // comparing it with the table entry.
            EXPECT_EQ(shared_mem::luid_value(desc.AdapterLuid.LowPart, desc.AdapterLuid.HighPart),
                      adapter_luids[c.expected]);
        }
    }
}

TEST_F(dx11_renderer, opens_the_texture_on_the_adapter_the_block_names)
{
    // The game renders on adapter 1 and names it: the renderer's device is made there.
    share(1, video_width, video_height, adapter_1_device_id);
    game->write(bands(video_width, video_height, {green}));
    ASSERT_EQ(start(), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    EXPECT_EQ(pixel_at(renderer.capture_frames().at(0), video_width, 1, 1), packed(green));
    // The first renderer is shut down before a second context is made on the same block.
    renderer.shutdown();

    // No adapter has the named device id: the default adapter is taken, which cannot open adapter 1's
    // texture.
    dx11_offscreen_renderer_context other(video_width, video_height);
    // The handle still names adapter 1's texture; only the device id changes, to one no adapter
    // has.
    shared_mem::store_release(shared.block().gpu_device_id, 0x1234u);
    EXPECT_EQ(other.initialize(shared.client(), 5, 4, 1, true, "h264"),
              make_error_code(error::FAILED_TO_OPEN_SHARED_RESOURCE));
    // The same unmatched id, now with a texture on adapter 0, lets initialize succeed, so the
    // default adapter taken here is adapter 0. The same context can be initialized again after a
    // failure.
    share(0, video_width, video_height, 0x1234u);
    EXPECT_EQ(other.initialize(shared.client(), 5, 4, 1, true, "h264"), std::error_code{});
}

TEST_F(dx11_renderer, saves_video_and_subtitles_into_the_crash_folder)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(5, 4, 1), std::error_code{});
    // A crash before the first frame has nothing to convert, and no video for the key samples' cues.
    EXPECT_EQ(renderer.save_video(crash.path().wstring()),
              make_error_code(error::CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA));
    renderer.sample_keys(0);
    // A sample with no frames writes only the header and no cues.
    EXPECT_EQ(renderer.save_subtitle(crash.path().wstring()), std::error_code{});
    EXPECT_EQ(read_text_file(crash.file("CrashVideo.vtt")), "WEBVTT \r\n\r\n");
    std::strcpy(shared.block().key_names[0], "W");
    shared.block().key_count = 1;
    for (int tick = 0; tick < 4; ++tick) {
        // The red channel steps 0, 60, 120, 180, so each tick's frame differs.
        game->write(bands(video_width, video_height, {{static_cast<std::uint8_t>(60 * tick), 40, 90}}));
        // The key is held from tick 2, at 400 ms.
        shared.block().key_state = tick >= 2 ? 1 : 0;
        ASSERT_EQ(renderer.update(tick), std::error_code{});
        renderer.sample_keys(tick * 200);
    }
    // The capture starts after the ticks, so it holds the save messages.
    const video_testing::log_capture log;
    EXPECT_EQ(renderer.save_subtitle(crash.path().wstring()), std::error_code{});
    EXPECT_EQ(renderer.save_video(crash.path().wstring()), std::error_code{});
    for (const char* line : {"Saving Subtitle...", "Saving Subtitle...DONE!", "Saving Video...", "Saving Video...DONE!"}) {
        EXPECT_TRUE(log.contains(std::string("[CorvantaHelper] [info] ") + line)) << line << "\n" << log.text();
    }

    const auto facts = video_testing::probe_stream(crash.path() / "CrashVideo.h264");
    EXPECT_EQ(facts.width, video_width);
    EXPECT_EQ(facts.height, video_height);
    // Four ticks at 5 fps give four frames of 200 ms, the 800 ms the cues below span.
    EXPECT_EQ(facts.frames, 4u);
    // The cues cover the video's 800 ms: no key, then W held up to the crash.
    EXPECT_EQ(read_text_file(crash.file("CrashVideo.vtt")), "WEBVTT \r\n\r\n"
                                                            "0\r\n00:00:00.000 --> 00:00:00.400\r\n\r\n\r\n"
                                                            "1\r\n00:00:00.400 --> 00:00:00.800\r\nW, \r\n\r\n");
}

TEST_F(dx11_renderer, a_save_that_fails_is_reported_as_failed)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    ASSERT_EQ(start(5, 4, 1), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    renderer.sample_keys(0);
    // The folder is never made, so both saves fail to open their files.
    const auto missing = (crash.path() / "missing").wstring();
    const video_testing::log_capture log;
    EXPECT_EQ(renderer.save_subtitle(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(renderer.save_video(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    // A failed save logs its start but never its DONE line.
    EXPECT_FALSE(log.contains("[CorvantaHelper] [info] Saving Subtitle...DONE!")) << log.text();
    EXPECT_FALSE(log.contains("[CorvantaHelper] [info] Saving Video...DONE!")) << log.text();
}

TEST_F(dx11_renderer, refuses_every_video_format_but_h264_before_reading_back)
{
    testing::temp_folder crash;
    share(0, video_width, video_height, adapter_0_device_id);
    // The format must equal "h264" exactly: uppercase and empty are refused too, yet initialize
    // accepts each, and the refusal comes only at save time.
    for (const std::string format : {"mp4", "H264", ""}) {
        dx11_offscreen_renderer_context renderer(video_width, video_height);
        ASSERT_EQ(renderer.initialize(shared.client(), 5, 4, 1, true, format), std::error_code{});
        ASSERT_EQ(renderer.update(0), std::error_code{});
        const video_testing::log_capture log;
        EXPECT_EQ(renderer.save_video(crash.path().wstring()), make_error_code(error::VIDEO_FORMAT_NOT_SUPPORTED))
            << format;
        // The log holds exactly the start line and the same MP4 error line, whatever format was
        // given.
        EXPECT_EQ(log.text(), "[CorvantaHelper] [info] Saving Video...\n"
                              "[CorvantaHelper] [error] Saving Video to MP4 isn't supported yet!\n")
            << format;
    }
    // No refused save leaves a video file behind.
    EXPECT_FALSE(std::filesystem::exists(crash.path() / "CrashVideo.h264"));
}

TEST(dx11_renderer_scaling, a_small_game_picture_fills_every_pixel_of_a_full_hd_video)
{
    // Large targets make rounding show: no pixel of the quad may be lost between its two triangles or
    // to the depth clip.
    test_block shared;
    // 640 x 360 has the video's 16:9 aspect, so the fit is 1, 1 and no bars are expected: every
    // pixel must be white.
    shared_texture_11 game(0, 640, 360);
    shared_mem::store_release(shared.block().gpu_device_id, adapter_0_device_id);
    shared_mem::store_release(shared.block().texture_handle, game.handle());
    game.write(bands(640, 360, {white}));
    dx11_offscreen_renderer_context renderer{1920, 1080};
    ASSERT_EQ(renderer.initialize(shared.client(), 5, 4, 1, true, "h264"), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    const auto frame = renderer.capture_frames().at(0);
    // Mismatches are counted rather than asserted per pixel, so a gap among the 2,073,600 pixels
    // fails once instead of flooding the output.
    std::size_t other = 0;
    for (UINT y = 0; y < 1080; ++y) {
        for (UINT x = 0; x < 1920; ++x) {
            other += pixel_at(frame, 1920, x, y) != packed(white);
        }
    }
    EXPECT_EQ(other, 0u);
}

} // namespace
} // namespace corvanta::helper
