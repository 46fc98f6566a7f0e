// The Direct3D 12 recorder end to end: frames a game renders reach the committed texture that a second
// process opens by the name in the block.
#include "recording_fixture.h"

#include "capture/d3d12_recorder.h"
#include "device_without_queues.h"

#include <d3d_standin_gpu.h>

#include <algorithm>
#include <future>

namespace corvanta::testing {
namespace {

using d3d12_recording = recording_fixture<1>;

// One row per frame: the back buffer's size and format, and whether the recorder should publish a
// different texture name for it than for the row before.
struct frame_step {
    UINT width;
    UINT height;
    DXGI_FORMAT format;
    bool new_texture;
};

TEST_F(d3d12_recording, every_frame_reaches_the_other_process_and_a_remade_texture_drops_the_old_name)
{
    // Each remake comes from a change to width (64 to 96), height (48 to 50) or format; rows that
    // repeat the previous size and format must keep the name and reuse the texture.
    const frame_step steps[] = {
        {64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, true},
        {64, 48, DXGI_FORMAT_B8G8R8A8_UNORM, false},
        {96, 48, DXGI_FORMAT_B8G8R8A8_UNORM, true},
        {96, 50, DXGI_FORMAT_B8G8R8A8_UNORM, true},
        {96, 50, DXGI_FORMAT_R10G10B10A2_UNORM, true},
        {96, 50, DXGI_FORMAT_R10G10B10A2_UNORM, false},
    };
    d3d12_setup game;
    std::string previous_name;
    // Incremented per frame so every back buffer holds different texels, and a read that still
    // showed an earlier frame would fail.
    std::uint32_t seed = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.width << 'x' << step.height << " format " << step.format);
        const auto texels = make_pattern(step.width, step.height, texel_size(step.format), seed++);
        auto back_buffer = game.make_texture(step.width, step.height, step.format, texels);
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);

        const std::string name = block().texture_name;
        ASSERT_NE(block().texture_handle, 0u);
        // The name must change exactly on rows marked new_texture; on the first row previous_name
        // is empty, so any published name counts as new.
        EXPECT_EQ(name != previous_name, step.new_texture);
        if (step.new_texture && !previous_name.empty()) {
            // After a remake the name of the previous texture must no longer open in the reader.
            EXPECT_NE(reader_.ask("open12 0 " + previous_name), "ok") << "the old named handle was closed";
        }
        // When the texture stays, the reader keeps what it opened earlier, so the read below shows
        // that the new frame was copied into that same texture.
        if (step.new_texture) {
            ASSERT_EQ(reader_.ask(open_command()), "ok");
        }
        EXPECT_EQ(reader_.ask("read"), texels_line(step.width, step.height, step.format, texels));
        previous_name = name;
    }
}

TEST_F(d3d12_recording, the_block_names_the_games_adapter_unless_the_settings_name_one)
{
    // A configured id of 0 lets the block name the game's own adapter; adapters 1 and 2 share a
    // device id and differ only by LUID. In the last case the setting wins and the LUID is 0.
    for (const auto& c : adapter_cases) {
        SCOPED_TRACE(::testing::Message() << "adapter " << c.game_adapter << " setting " << c.configured);
        // Set before the device and first frame so the recorder sees it when it fills the block.
        config::set(config::gpu_device_id, c.configured);
        d3d12_setup game(adapter_at(c.game_adapter).get());
        auto back_buffer = game.make_texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(16, 16, 4, 1));
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        EXPECT_EQ(block().gpu_device_id, c.device_id);
        EXPECT_EQ(block().adapter_luid, c.luid);
    }
}

// The helper samples what it opens as encoded colour: the shared texture takes the family's UNORM
// member and holds the back buffer's bytes.
TEST_F(d3d12_recording, srgb_and_typeless_back_buffers_share_their_bytes_in_the_unorm_format)
{
    // Each pair holds the back buffer's format and the format the reader must report for the
    // shared texture.
    const std::pair<DXGI_FORMAT, DXGI_FORMAT> cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    d3d12_setup game;
    for (const auto& [format, shared_format] : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        // The format value doubles as the pattern seed, so the two cases write different texels.
        const auto texels = make_pattern(16, 16, 4, format);
        auto back_buffer = game.make_texture(16, 16, format, texels);
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        const std::string name = block().texture_name;
        ASSERT_EQ(reader_.ask(open_command()), "ok");
        EXPECT_EQ(reader_.ask("read"), texels_line(16, 16, shared_format, texels));
        // A second frame from the same back buffer checks that the format mapping does not count
        // as a change and force a remake.
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        EXPECT_EQ(block().texture_name, name) << "the next frame goes into the same texture";
    }
}

TEST_F(d3d12_recording, first_frame_publishes_the_name_and_the_adapter)
{
    d3d12_setup game;
    auto back_buffer = game.make_texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(16, 16, 4, 1));
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    const std::string name = block().texture_name;
    const std::string block_name = singleton<shared_mem::windows_impl>::get()->name();
    // 91 characters less "d3d12-", the dash and the 32 hex digits of the GUID leaves 52 characters
    // for the block's name.
    EXPECT_EQ(name.size(), 91u);
    const std::string prefix = "d3d12-" + block_name + "-";
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    const auto guid = name.substr(prefix.size());
    EXPECT_EQ(guid.size(), 32u);
    EXPECT_TRUE(std::all_of(guid.begin(), guid.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        << name;
    // With the setting from the fixture's SetUp in place, the block names that configured id
    // rather than the game's adapter.
    EXPECT_EQ(block().gpu_device_id, configured_device_id);
}

TEST_F(d3d12_recording, stop_and_shutdown_close_the_named_handle)
{
    d3d12_setup game;
    const auto first = make_pattern(24, 24, 4, 1);
    auto back_buffer = game.make_texture(24, 24, DXGI_FORMAT_R8G8B8A8_UNORM, first);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    // Kept so that the name published before the stop can be tried again once it should be closed.
    const auto stopped_command = open_command();

    EXPECT_EQ(stop_recording(), error::code::ok);
    // Stopping clears the published handle in the block.
    EXPECT_EQ(block().texture_handle, 0u);
    EXPECT_NE(reader_.ask(stopped_command), "ok");

    // A frame after the stop starts recording again under a new name, and the texture holds this
    // frame's texels.
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    EXPECT_NE(open_command(), stopped_command);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(24, 24, DXGI_FORMAT_R8G8B8A8_UNORM, first));

    const auto live_command = open_command();
    // Releases the Direct3D 12 recorder directly rather than through stop_recording.
    crash_video::release_recorder(1);
    EXPECT_NE(reader_.ask(live_command), "ok") << "the released recorder keeps no name taken";
}

TEST_F(d3d12_recording, resolution_notice_remakes_the_texture_on_the_next_frame)
{
    d3d12_setup game;
    auto back_buffer = game.make_texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(16, 16, 4, 1));
    // Sent before any frame: with no texture yet, the notice must not leave the resolution_changed
    // setting raised.
    notify_change_game_resolution();
    EXPECT_FALSE(config::get(config::resolution_changed));
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    const std::string before = block().texture_name;
    // After a frame the notice is published in the block, and the next frame replaces the texture
    // although size and format are unchanged.
    notify_change_game_resolution();
    EXPECT_EQ(block().resolution_changed, 1);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    EXPECT_NE(std::string(block().texture_name), before);
    EXPECT_NE(reader_.ask("open12 0 " + before), "ok");
}

TEST_F(d3d12_recording, a_set_up_that_fails_half_way_leaves_nothing_to_copy_with)
{
    d3d12_setup game;
    const auto texels = make_pattern(16, 16, 4, 1);
    auto back_buffer = game.make_texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
    // The wrapper forwards to the real device except CreateCommandQueue, which fails after the
    // shared texture already exists.
    device_without_queues device(game.device());
    back_buffer_on_device refused(back_buffer.get(), &device);
    try {
        // On a first frame the failure arrives as an error::exception rather than as a returned
        // code.
        update_backbuffer_texture(&refused);
        ADD_FAILURE() << "expected error::exception";
    } catch (const error::exception& failure) {
        EXPECT_EQ(failure.text, "Failed to create DX12 Command Queue, HRESULT: 0x8007000e");
    }
    // The half-built recorder must report itself invalid so the next frame sets it up again.
    EXPECT_FALSE(singleton<crash_video::d3d12_recorder>::get()->is_valid());
    EXPECT_EQ(block().texture_handle, 0u);
    // open_command reads the name from the block, which now names no live texture.
    EXPECT_NE(reader_.ask(open_command()), "ok") << "the texture made before the failure is not kept";

    // The next frame sets the recorder up again instead of copying without a queue.
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, texels));
}

TEST_F(d3d12_recording, a_game_may_release_its_back_buffer_as_soon_as_the_call_returns)
{
    d3d12_setup game;
    const auto texels = make_pattern(32, 32, 4, 1);
    auto back_buffer = game.make_texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels);

    // The GPU is busy with other work, so the copy the call queues cannot run yet; the game releases its
    // buffer the moment the call returns, as on a resize or at exit.
    corvanta_d3d_hold_queues(true);
    // The frame runs on another thread so this thread can release the held queues; the lambda
    // frees the back buffer as soon as the call returns.
    auto frame = std::async(std::launch::async, [&] {
        const auto copied = update_backbuffer_texture(back_buffer.get());
        back_buffer.reset();
        return copied;
    });
    // A call that returned by now left its copy reading the buffer. One that waits for its copy returns
    // only once the GPU is let go, however long this wait is.
    frame.wait_for(std::chrono::milliseconds(500));
    corvanta_d3d_hold_queues(false);
    // get blocks until the call on the other thread has returned.
    EXPECT_EQ(frame.get(), error::code::ok);
    // A copy that ran after the buffer was freed would show up as a removed device.
    EXPECT_EQ(game.device()->GetDeviceRemovedReason(), S_OK) << "the back buffer was freed under the copy";
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels));
}

TEST_F(d3d12_recording, a_device_the_game_made_again_gets_a_texture_and_copy_objects_of_its_own)
{
    // Held in a unique_ptr so the first device can be destroyed before the second game's first
    // frame.
    auto first_game = std::make_unique<d3d12_setup>();
    auto first_buffer = first_game->make_texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(32, 32, 4, 1));
    ASSERT_EQ(update_backbuffer_texture(first_buffer.get()), error::code::ok);
    const std::string first_name = block().texture_name;

    // Same size and format: only the device tells the back buffers apart.
    d3d12_setup second_game;
    const auto texels = make_pattern(32, 32, 4, 2);
    auto second_buffer = second_game.make_texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
    // Both the first buffer and its device are gone before the recorder sees the second device, so
    // it cannot keep using objects made on the first.
    first_buffer.reset();
    first_game.reset();
    ASSERT_EQ(update_backbuffer_texture(second_buffer.get()), error::code::ok);
    EXPECT_NE(std::string(block().texture_name), first_name);
    EXPECT_NE(block().texture_handle, 0u);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels));
}

TEST_F(d3d12_recording, a_texture_that_cannot_be_made_again_leaves_the_block_naming_none)
{
    d3d12_setup game;
    const auto texels = make_pattern(16, 16, 4, 1);
    auto back_buffer = game.make_texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    const auto old_command = open_command();

    device_without_queues device(game.device());
    back_buffer_on_device refused(back_buffer.get(), &device);
    // After a successful frame, the refused device gives an error code instead of the exception a
    // first frame throws.
    EXPECT_EQ(update_backbuffer_texture(&refused), error::code::recorder_texture_failed);
    EXPECT_EQ(block().texture_handle, 0u) << "the block must not publish a texture that is gone";
    EXPECT_NE(reader_.ask(old_command), "ok");

    // A frame from the real device afterwards recovers and publishes a texture the reader can
    // open.
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, texels));
}

} // namespace
} // namespace corvanta::testing
