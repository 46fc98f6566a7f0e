// Both renderers against a game in another process that records through the kit: the library's
// recorder shares the back buffer, the renderer opens it on the adapter the block names, converts every
// frame into its ring and follows the game's size changes.
#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/renderer_context_dx12.h"

#include <gtest/gtest.h>

#include <fstream>

#include "helper/shared_memory_context.h"
#include "renderer_fixture.h"
#include "testing/d3d/child_process.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::helper {
namespace {

using namespace renderer_testing;

constexpr UINT video_width = 64;
constexpr UINT video_height = 48;

template <class Renderer>
void convert_what_the_game_shares(const std::string& api)
{
    corvanta::testing::temp_folder folder;
    std::ofstream(folder.path() / "corvanta.ini")
        << "[recorder]\nfps=5\nkps=5\ntotal_seconds=2\nstore_video=1\n";
    // The game renders on adapter 1: the renderer must make its device there to open the texture.
    corvanta::testing::child_process game({RECORDING_GAME_PATH, api, "1", folder.str()});
    const auto name = game.ask("name");
    ASSERT_EQ(name.rfind("name corvanta_shared_mem_", 0), 0u) << name;
    auto client = std::make_shared<shared_memory_context>(name.substr(5));
    ASSERT_TRUE(client->is_ready());
    ASSERT_EQ(game.ask("frame 255 0 0"), "ok 0");

    Renderer renderer(video_width, video_height);
    ASSERT_EQ(renderer.initialize(client, 5, 5, 2, true, "h264"), std::error_code{});
    // A Direct3D 12 tick's draw may still be queued when update returns: a capture runs after it, so
    // the game's next picture cannot overtake it.
    ASSERT_EQ(renderer.update(0), std::error_code{});
    renderer.capture_frames();
    ASSERT_EQ(game.ask("frame 0 0 255"), "ok 0");
    ASSERT_EQ(renderer.update(1), std::error_code{});
    renderer.capture_frames();
    // 240 x 240 into 4:3: bars at the sides once the game's size changes.
    ASSERT_EQ(game.ask("resize 240 240"), "ok");
    ASSERT_EQ(game.ask("frame 0 255 0"), "ok 0");
    ASSERT_EQ(renderer.update(2), std::error_code{});

    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(pixel_at(frames[0], video_width, 32, 24), packed({255, 0, 0}));
    EXPECT_EQ(pixel_at(frames[1], video_width, 32, 24), packed({0, 0, 255}));
    EXPECT_EQ(pixel_at(frames[2], video_width, 32, 24), packed({0, 255, 0}));
    EXPECT_EQ(pixel_at(frames[2], video_width, 2, 24), packed_bar());
    EXPECT_EQ(pixel_at(frames[2], video_width, 61, 24), packed_bar());
    EXPECT_EQ(client->block()->frames_held, 3);
    renderer.shutdown();
    EXPECT_EQ(game.finish(), 0);
}

// Back buffers as games hand them in, none of them naming its adapter in the settings: each must reach
// the video in the colour the screen showed.
struct back_buffer_kind {
    const char* name;
    const char* api;
    int adapter;
    DXGI_FORMAT format;
    UINT samples;
};

template <class Renderer>
void convert_an_orange_game(const back_buffer_kind& kind)
{
    corvanta::testing::temp_folder folder;
    std::ofstream(folder.path() / "corvanta.ini") << "[recorder]\nfps=5\nkps=5\ntotal_seconds=2\nstore_video=1\n";
    corvanta::testing::child_process game({RECORDING_GAME_PATH, kind.api, std::to_string(kind.adapter), folder.str()});
    const auto name = game.ask("name").substr(5);
    ASSERT_EQ(game.ask("buffer " + std::to_string(kind.format) + " " + std::to_string(kind.samples)), "ok");
    ASSERT_EQ(game.ask("frame 200 100 30"), "ok 0");

    auto client = std::make_shared<shared_memory_context>(name);
    ASSERT_TRUE(client->is_ready());
    Renderer renderer(video_width, video_height);
    ASSERT_EQ(renderer.initialize(client, 5, 5, 2, true, "h264"), std::error_code{});
    ASSERT_EQ(renderer.update(0), std::error_code{});
    const auto frames = renderer.capture_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixel_at(frames[0], video_width, 32, 24), packed({200, 100, 30}));
    renderer.shutdown();
    EXPECT_EQ(game.finish(), 0);
}

class back_buffers_as_games_make_them : public ::testing::TestWithParam<back_buffer_kind> {};

TEST_P(back_buffers_as_games_make_them, reach_the_video_as_the_screen_showed_them)
{
    if (std::string(GetParam().api) == "dx11") {
        convert_an_orange_game<dx11_offscreen_renderer_context>(GetParam());
    } else {
        convert_an_orange_game<renderer_context_dx12>(GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(
    direct3d, back_buffers_as_games_make_them,
    ::testing::Values(back_buffer_kind{"dx11_laptop_discrete_gpu", "dx11", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1},
                      back_buffer_kind{"dx11_second_card_of_one_model", "dx11", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1},
                      back_buffer_kind{"dx11_srgb", "dx11", 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1},
                      back_buffer_kind{"dx11_typeless", "dx11", 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 1},
                      back_buffer_kind{"dx11_4x_multisampled", "dx11", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 4},
                      back_buffer_kind{"dx11_4x_multisampled_srgb_on_adapter_1", "dx11", 1,
                                       DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4},
                      back_buffer_kind{"dx12_second_card_of_one_model", "dx12", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1},
                      back_buffer_kind{"dx12_srgb", "dx12", 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1},
                      back_buffer_kind{"dx12_typeless", "dx12", 0, DXGI_FORMAT_R8G8B8A8_TYPELESS, 1}),
    [](const ::testing::TestParamInfo<back_buffer_kind>& info) { return std::string(info.param.name); });

TEST(renderers_with_a_game, direct3d_11)
{
    convert_what_the_game_shares<dx11_offscreen_renderer_context>("dx11");
}

TEST(renderers_with_a_game, direct3d_12)
{
    convert_what_the_game_shares<renderer_context_dx12>("dx12");
}

} // namespace
} // namespace corvanta::helper
