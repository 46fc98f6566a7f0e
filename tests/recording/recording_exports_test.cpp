// What the recording exports answer when the services behind them are missing or of another API.
#include "capture/d3d11_recorder.h"
#include "capture/d3d12_recorder.h"
#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/d3d/d3d_fixtures.h"

#include <corvanta/corvanta.h>

#include <gtest/gtest.h>

namespace corvanta::testing {
namespace {

using error::code;

// Starts each test with crash video enabled and no recorder or shared block; TearDown clears what
// a test made.
class recording_exports : public ::testing::Test {
protected:
    void SetUp() override { config::set(config::store_crash_video, true); }
    void TearDown() override
    {
        // Releases the recorder slots for APIs 0, 1 and 7 so no recorder outlives its test.
        for (std::uint8_t api : {0, 1, 7}) {
            crash_video::release_recorder(api);
        }
        singleton<shared_mem::windows_impl>::reset();
        config::set(config::store_crash_video, false);
        config::set(config::graphics_api_setting, 0);
    }
};

TEST_F(recording_exports, answer_with_the_missing_service)
{
    auto game = make_d3d11();
    auto back_buffer = make_d3d11_texture(game.device.get(), 8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          make_pattern(8, 8, 4, 1));
    d3d12_setup game12;
    auto back_buffer12 = game12.make_texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(8, 8, 4, 1));

    // Before the shared block exists, stop reports shared_memory_missing.
    EXPECT_EQ(stop_recording(), code::shared_memory_missing);
    ASSERT_EQ(crash_video::create_recorder(0), code::ok);
    // A recorder alone is not enough: a frame without the block fails the same way.
    EXPECT_EQ(update_backbuffer_texture(back_buffer.get()), code::shared_memory_missing);

    // Creates the shared block so the later calls get past the block check.
    singleton<shared_mem::windows_impl>::instance();
    config::set(config::graphics_api_setting, 0);
    EXPECT_EQ(update_backbuffer_texture(back_buffer12.get()), code::recorder_not_ready)
        << "a Direct3D 12 frame while the game started with Direct3D 11";
    EXPECT_EQ(update_backbuffer_texture(back_buffer.get()), code::ok);

    config::set(config::graphics_api_setting, 1);
    // With API 1 set but only the Direct3D 11 recorder made, stop reports recorder_not_ready.
    EXPECT_EQ(stop_recording(), code::recorder_not_ready);
    config::set(config::graphics_api_setting, 7);
    ASSERT_EQ(crash_video::create_recorder(7), code::ok);
    // API 7 gets a null_recorder, which accepts stop but ignores the resolution notice.
    EXPECT_TRUE(singleton<crash_video::null_recorder>::get());
    EXPECT_EQ(stop_recording(), code::ok);
    notify_change_game_resolution();
    EXPECT_FALSE(config::get(config::resolution_changed));
}

TEST_F(recording_exports, the_recorder_of_the_stored_api_is_released)
{
    ASSERT_EQ(crash_video::create_recorder(1), code::ok);
    ASSERT_EQ(crash_video::create_recorder(0), code::ok);
    // Releasing by API 1 must leave the Direct3D 11 recorder in place.
    crash_video::release_recorder(1);
    EXPECT_FALSE(singleton<crash_video::d3d12_recorder>::get());
    EXPECT_TRUE(singleton<crash_video::d3d11_recorder>::get());
}

} // namespace
} // namespace corvanta::testing
