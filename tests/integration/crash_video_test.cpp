// The whole road on Linux: a game records through the kit with Direct3D 11 or 12, the kit starts the
// real helper, the helper converts the shared back buffer into its ring, and when the game crashes the
// crash folder holds the H.264 video (decoded here with ffmpeg), the subtitles and the helper's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/helper_shared_block.h"
#include "platform/shared_memory.h"
#include "testing/d3d/child_process.h"
#include "testing/d3d/d3d_fixtures.h"
#include "testing/fixtures/temp_folder.h"
#include "video_fixture.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Y, U and V bytes of an RGB colour after the colour pass and the unpacking into I420.
std::array<int, 3> stored_yuv(float r, float g, float b)
{
    const auto pixel = video_testing::packed_pixel(r, g, b);
    return {(pixel >> 8) & 0xF8, (pixel >> 3) & 0xFC, (pixel << 3) & 0xFF};
}

template <class Param>
class crash_video_road : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME")) {
            previous_home = home;
        }
        // The helper inherits the game's environment: its log goes under this folder.
        ::setenv("HOME", folder.str().c_str(), 1);
        std::ofstream(folder.path() / "corvanta.ini")
            << "[recorder]\nfps=1\nkps=4\ntotal_seconds=20\nstore_video=1\n";
    }

    void TearDown() override { ::setenv("HOME", previous_home.c_str(), 1); }

    // The helper's frame count as the block shows it.
    std::int32_t frames_held(const std::string& block_name)
    {
        platform::shared_memory_status status;
        auto mapping = platform::shared_memory_mapping::open_existing(block_name, shared_mem::helper_shared_block_size,
                                                                      status);
        auto view = platform::shared_memory_view::map(mapping, shared_mem::helper_shared_block_size, status);
        if (!view) {
            return 0;
        }
        return shared_mem::load_acquire(static_cast<shared_mem::helper_shared_block*>(view.data())->frames_held);
    }

    testing::temp_folder folder;
    std::string previous_home;
};

using crash_video = crash_video_road<std::string>;

TEST_P(crash_video, the_crash_folder_gets_the_games_last_seconds)
{
    testing::child_process game({RECORDING_GAME_PATH, GetParam(), "1", folder.str(), CORVANTA_HELPER_PATH});
    const auto name = game.ask("name").substr(5);

    // Red until the helper has kept a few frames, with key W held for a while, then blue until it has kept
    // two more. The video holds the last 20 s before the crash: a helper that takes seconds a frame (a
    // sanitizer build at 1080p) still keeps both colours in it, since it is waited for in frames.
    ASSERT_EQ(game.ask("frame 255 0 0"), "ok 0");
    ASSERT_EQ(game.ask("key 0 1"), "ok");
    const auto play_until = [&](const std::string& frame, std::int32_t held) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (frames_held(name) < held) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the helper kept too few frames";
            ASSERT_EQ(game.ask(frame), "ok 0");
            std::this_thread::sleep_for(50ms);
        }
    };
    ASSERT_NO_FATAL_FAILURE(play_until("frame 255 0 0", 5));
    ASSERT_EQ(game.ask("key 0 0"), "ok");
    ASSERT_EQ(game.ask("frame 0 0 255"), "ok 0");
    ASSERT_NO_FATAL_FAILURE(play_until("frame 0 0 255", frames_held(name) + 2));
    const auto crashed = game.ask("crash");
    ASSERT_EQ(crashed.rfind("crashed ", 0), 0u) << crashed;
    EXPECT_EQ(game.finish(), 3);

    const fs::path crash_folder = crashed.substr(8);
    const auto video = crash_folder / "CrashVideo.h264";
    const auto facts = video_testing::probe_stream(video);
    EXPECT_EQ(facts.width, 1920u); // the helper's default preset
    EXPECT_EQ(facts.height, 1080u);
    EXPECT_GE(facts.frames, 5u);
    EXPECT_LE(facts.frames, 20u); // at most the ring: 1 frame a second for 20 seconds

    const auto decoded = video_testing::decode_stream(video, 1920, 1080);
    ASSERT_FALSE(decoded.empty());
    const auto centre_luma = 540 * 1920 + 960;
    const auto centre_chroma = 270 * 960 + 480;
    const auto red = stored_yuv(1, 0, 0);
    const auto blue = stored_yuv(0, 0, 1);
    EXPECT_NEAR(decoded.front().y[centre_luma], red[0], 6);
    EXPECT_NEAR(decoded.front().v[centre_chroma], red[2], 6);
    EXPECT_NEAR(decoded.back().y[centre_luma], blue[0], 6);
    EXPECT_NEAR(decoded.back().u[centre_chroma], blue[1], 6);

    std::ifstream subtitles(crash_folder / "CrashVideo.vtt");
    const std::string cues((std::istreambuf_iterator<char>(subtitles)), std::istreambuf_iterator<char>());
    EXPECT_NE(cues.find("W, "), std::string::npos) << cues;
    EXPECT_TRUE(fs::exists(crash_folder / "corvanta_helper.log"));
}

INSTANTIATE_TEST_SUITE_P(direct3d, crash_video, ::testing::Values("dx11", "dx12"));

// A Direct3D 11 game that draws one orange every frame and names no adapter in its settings, with the
// kinds of back buffer real games hand in.
struct back_buffer_kind {
    const char* name;
    int adapter;
    DXGI_FORMAT format;
    UINT samples;
};

using orange_game = crash_video_road<back_buffer_kind>;

TEST_P(orange_game, every_kind_of_back_buffer_reaches_the_video_in_its_colour)
{
    const auto kind = GetParam();
    testing::child_process game(
        {RECORDING_GAME_PATH, "dx11", std::to_string(kind.adapter), folder.str(), CORVANTA_HELPER_PATH});
    const auto name = game.ask("name").substr(5);
    ASSERT_EQ(game.ask("buffer " + std::to_string(kind.format) + " " + std::to_string(kind.samples)), "ok");

    int played = 0;
    int failed = 0;
    const auto play = [&] {
        ++played;
        failed += game.ask("frame 200 100 30") != "ok 0";
        std::this_thread::sleep_for(50ms);
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (frames_held(name) < 5 && std::chrono::steady_clock::now() < deadline) {
        play();
    }
    for (int i = 0; i < 10; ++i) {
        play();
    }
    EXPECT_EQ(failed, 0) << "of " << played << " frames";
    const auto crashed = game.ask("crash");
    ASSERT_EQ(crashed.rfind("crashed ", 0), 0u) << crashed;
    EXPECT_EQ(game.finish(), 3);

    const auto video = fs::path(crashed.substr(8)) / "CrashVideo.h264";
    ASSERT_TRUE(fs::exists(video)) << "no video";
    const auto decoded = video_testing::decode_stream(video, 1920, 1080);
    ASSERT_FALSE(decoded.empty());
    const auto& last = decoded.back();
    const int y = last.y[540 * 1920 + 960];
    const int u = last.u[270 * 960 + 480];
    const int v = last.v[270 * 960 + 480];
    const auto orange = stored_yuv(200 / 255.0f, 100 / 255.0f, 30 / 255.0f);
    EXPECT_NEAR(y, orange[0], 6);
    EXPECT_NEAR(u, orange[1], 6);
    EXPECT_NEAR(v, orange[2], 6);
    // The colour a player sees, for the record (BT.601, studio range).
    const auto channel = [](double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); };
    const double luma = 1.164 * (y - 16);
    ::testing::Test::RecordProperty(
        "colour", std::to_string(channel(luma + 1.596 * (v - 128))) + ", " +
                      std::to_string(channel(luma - 0.392 * (u - 128) - 0.813 * (v - 128))) + ", " +
                      std::to_string(channel(luma + 2.017 * (u - 128))));
    ::testing::Test::RecordProperty("frames", std::to_string(failed) + " of " + std::to_string(played) + " failed");
}

INSTANTIATE_TEST_SUITE_P(
    direct3d_11, orange_game,
    ::testing::Values(back_buffer_kind{"plain_on_the_default_adapter", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1},
                      back_buffer_kind{"on_the_second_adapter", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1},
                      back_buffer_kind{"srgb", 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1},
                      back_buffer_kind{"multisampled_4x", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 4}),
    [](const ::testing::TestParamInfo<back_buffer_kind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvanta
