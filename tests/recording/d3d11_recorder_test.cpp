// The Direct3D 11 recorder end to end: frames a game renders reach the shared texture that a second
// process opens by the handle in the block.
#include "recording_fixture.h"

#include "capture/d3d11_recorder.h"

#include <cmath>

namespace corvanta::testing {
namespace {

using d3d11_recording = recording_fixture<0>;

// One back buffer the game hands in, with whether its frame must produce a new shared-texture
// handle.
struct frame_step {
    UINT width;
    UINT height;
    DXGI_FORMAT format;
    bool new_texture; // the shared texture must be made again for this frame
};

TEST_F(d3d11_recording, every_frame_reaches_the_other_process_and_size_or_format_changes_remake_the_texture)
{
    // Repeating a size and format keeps the texture, while a change of width, height or format
    // remakes it.
    const frame_step steps[] = {
        {64, 48, DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {64, 48, DXGI_FORMAT_R8G8B8A8_UNORM, false},
        {80, 48, DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {80, 60, DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {80, 60, DXGI_FORMAT_B8G8R8A8_UNORM, true},
        {80, 60, DXGI_FORMAT_R16G16B16A16_FLOAT, true},
        {80, 60, DXGI_FORMAT_R16G16B16A16_FLOAT, false},
    };
    auto game = make_d3d11();
    std::uint64_t previous_handle = 0;
    // Each frame uses a different seed, so a reader still looking at an old texture would see the
    // wrong pattern.
    std::uint32_t seed = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.width << 'x' << step.height << " format " << step.format);
        const auto texels = make_pattern(step.width, step.height, texel_size(step.format), seed++);
        auto back_buffer = make_d3d11_texture(game.device.get(), step.width, step.height, step.format, texels);
        // The call copies the back buffer into the shared texture and publishes that texture's
        // handle in the block.
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);

        const std::uint64_t handle = block().texture_handle;
        ASSERT_NE(handle, 0u);
        // The handle changes exactly on the steps marked new_texture.
        EXPECT_EQ(handle != previous_handle, step.new_texture);
        if (step.new_texture && previous_handle != 0) {
            char old_handle[32];
            // The old handle goes to the reader as hex in its open11 command with adapter 0;
            // failing to open it shows the old shared texture was released.
            std::snprintf(old_handle, sizeof old_handle, "%llx", static_cast<unsigned long long>(previous_handle));
            EXPECT_NE(reader_.ask(std::string("open11 0 ") + old_handle), "ok") << "the old texture is gone";
        }
        if (step.new_texture) {
            // The reader opens again only after a remake.
            ASSERT_EQ(reader_.ask(open_command()), "ok");
        }
        // Without a new texture the reader keeps the one it opened and still sees this frame in it.
        EXPECT_EQ(reader_.ask("read"), texels_line(step.width, step.height, step.format, texels));
        previous_handle = handle;
    }
    // The block's device ID is the one configured by the fixture.
    EXPECT_EQ(block().gpu_device_id, configured_device_id);
}

TEST_F(d3d11_recording, the_block_names_the_games_adapter_unless_the_settings_name_one)
{
    // Each case pairs the game's adapter with a configured device ID and gives the device ID and
    // LUID the block must then hold.
    for (const auto& c : adapter_cases) {
        SCOPED_TRACE(::testing::Message() << "adapter " << c.game_adapter << " setting " << c.configured);
        config::set(config::gpu_device_id, c.configured);
        auto game = make_d3d11(adapter_at(c.game_adapter).get());
        auto back_buffer = make_d3d11_texture(game.device.get(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                                              make_pattern(16, 16, 4, 1));
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        EXPECT_EQ(block().gpu_device_id, c.device_id);
        EXPECT_EQ(block().adapter_luid, c.luid);
    }
}

// A back buffer's format and sample count, with the format the shared texture is expected to take.
struct back_buffer_case {
    DXGI_FORMAT format;
    UINT samples;
    DXGI_FORMAT shared_format;
};

// The helper samples what it opens as encoded colour: the shared texture takes the family's UNORM
// member, single-sampled, and holds the back buffer's bytes (the average of equal samples).
TEST_F(d3d11_recording, srgb_typeless_and_multisampled_back_buffers_share_their_bytes_single_sampled)
{
    const back_buffer_case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, 1, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 1, DXGI_FORMAT_B8G8R8A8_UNORM},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 2, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    auto game = make_d3d11();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " samples " << c.samples);
        // Every sample holds the byte 136: a clear of an sRGB target writes the encoded linear value.
        const bool srgb = c.format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || c.format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        const float encoded = 136 / 255.0f;
        // For sRGB targets the clear value is 136/255 passed through the inverse sRGB curve: 0.533
        // becomes about 0.246, which the target encodes back to 136; other targets take 136/255 as
        // it is.
        const float value = srgb ? std::pow((encoded + 0.055f) / 1.055f, 2.4f) : encoded;
        // The expected texels are 136 in each colour byte and 255 in alpha, matching the clear
        // colour's alpha of 1.
        std::vector<std::byte> texels(16 * 16 * 4, std::byte{136});
        for (std::size_t alpha = 3; alpha < texels.size(); alpha += 4) {
            texels[alpha] = std::byte{255};
        }
        com_ptr<ID3D11Texture2D> back_buffer;
        if (c.samples > 1) {
            back_buffer = make_d3d11_multisampled(game, 16, 16, c.format, c.samples, {value, value, value, 1});
        } else {
            // Single-sampled back buffers hold a pattern seeded with the format value instead,
            // written as raw bytes.
            texels = make_pattern(16, 16, 4, c.format);
            back_buffer = make_d3d11_texture(game.device.get(), 16, 16, c.format, texels);
        }
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        const auto handle = block().texture_handle;
        ASSERT_EQ(reader_.ask(open_command()), "ok");
        // The reader reads the shared texture as shared_format and must find exactly the back
        // buffer's bytes.
        EXPECT_EQ(reader_.ask("read"), texels_line(16, 16, c.shared_format, texels));
        // The next frame of the same back buffer goes into the same texture.
        ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
        EXPECT_EQ(block().texture_handle, handle);
    }
}

TEST_F(d3d11_recording, a_device_the_game_made_again_gets_a_texture_of_its_own)
{
    auto first_game = make_d3d11();
    auto first_buffer = make_d3d11_texture(first_game.device.get(), 32, 32, DXGI_FORMAT_R8G8B8A8_UNORM,
                                           make_pattern(32, 32, 4, 1));
    ASSERT_EQ(update_backbuffer_texture(first_buffer.get()), error::code::ok);
    const auto first_handle = block().texture_handle;

    // Same size and format: only the device tells the back buffers apart.
    auto second_game = make_d3d11();
    const auto texels = make_pattern(32, 32, 4, 2);
    auto second_buffer = make_d3d11_texture(second_game.device.get(), 32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
    // The first game's buffer and device are released before the frame from the second device.
    first_buffer.reset();
    first_game = {};
    ASSERT_EQ(update_backbuffer_texture(second_buffer.get()), error::code::ok);
    // Same size and format, yet a different device: the recorder must make a new texture.
    EXPECT_NE(block().texture_handle, first_handle);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, texels));
}

TEST_F(d3d11_recording, nothing_is_shared_while_crash_video_is_off)
{
    // With crash video off the frame still returns ok, but no handle or device ID is published and
    // the recorder stays invalid.
    config::set(config::store_crash_video, false);
    auto game = make_d3d11();
    auto back_buffer = make_d3d11_texture(game.device.get(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          make_pattern(16, 16, 4, 1));
    EXPECT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    EXPECT_EQ(block().texture_handle, 0u);
    EXPECT_EQ(block().gpu_device_id, 0u);
    EXPECT_FALSE(singleton<crash_video::d3d11_recorder>::get()->is_valid());
}

TEST_F(d3d11_recording, stop_pauses_sharing_until_the_next_frame_publishes_a_new_handle)
{
    auto game = make_d3d11();
    const auto first = make_pattern(32, 32, 4, 1);
    auto back_buffer = make_d3d11_texture(game.device.get(), 32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, first);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    // The command holds the handle published before the stop.
    const auto stopped_command = open_command();

    EXPECT_EQ(stop_recording(), error::code::ok);
    EXPECT_EQ(block().texture_handle, 0u);
    // After stop the block names no texture and the old one can no longer be opened.
    EXPECT_NE(reader_.ask(stopped_command), "ok");

    const auto second = make_pattern(32, 32, 4, 2);
    // The back buffer gets new content, so the read below tells the new frame from the one before
    // the stop.
    write_d3d11_texture(game.context.get(), back_buffer.get(), second);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    EXPECT_NE(open_command(), stopped_command);
    ASSERT_EQ(reader_.ask(open_command()), "ok");
    EXPECT_EQ(reader_.ask("read"), texels_line(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, second));
}

TEST_F(d3d11_recording, resolution_notice_counts_only_once_recording_runs)
{
    auto game = make_d3d11();
    auto back_buffer = make_d3d11_texture(game.device.get(), 32, 32, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          make_pattern(32, 32, 4, 1));
    // Before any frame is recorded the notice is ignored: neither the setting nor the block flag
    // changes.
    notify_change_game_resolution();
    EXPECT_FALSE(config::get(config::resolution_changed));
    EXPECT_EQ(block().resolution_changed, 0);

    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    const auto before = block().texture_handle;
    notify_change_game_resolution();
    // Once recording runs, the notice sets the block's flag.
    EXPECT_EQ(block().resolution_changed, 1);
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    EXPECT_NE(block().texture_handle, before) << "the notice makes the next frame start over";
    // That frame also clears the resolution_changed setting.
    EXPECT_FALSE(config::get(config::resolution_changed));
}

TEST_F(d3d11_recording, a_texture_that_cannot_be_shared_fails_the_frame_then_reaches_the_game)
{
    auto game = make_d3d11();
    auto back_buffer = make_d3d11_texture(game.device.get(), 32, 32, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          make_pattern(32, 32, 4, 1));
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);

    // Textures with mips cannot be shared, so re-making the shared texture for this one fails.
    D3D11_TEXTURE2D_DESC desc{};
    back_buffer->GetDesc(&desc);
    // A new width forces the shared texture to be remade, and the second mip level makes that
    // remake fail.
    desc.Width = 64;
    desc.MipLevels = 2;
    com_ptr<ID3D11Texture2D> mipped;
    ASSERT_EQ(game.device->CreateTexture2D(&desc, nullptr, mipped.put()), S_OK);
    // The first failure comes back as an error code and leaves the recorder invalid.
    EXPECT_EQ(update_backbuffer_texture(mipped.get()), error::code::recorder_texture_failed);
    EXPECT_FALSE(singleton<crash_video::d3d11_recorder>::get()->is_valid());
    // The old texture is gone, so the block names none: a helper keeps its last picture meanwhile.
    EXPECT_EQ(block().texture_handle, 0u);
    try {
        update_backbuffer_texture(mipped.get());
        ADD_FAILURE() << "the second attempt runs init, whose failure reaches the game";
    } catch (const error::exception& failure) {
        // The exception's text is compared in full, including the error code it reports.
        EXPECT_EQ(failure.text, "Failed to create staging texture, Error Code: 0x80070057");
    }
    // The game can go on with a texture that can be shared.
    EXPECT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
}

TEST_F(d3d11_recording, a_null_back_buffer_is_refused_by_init)
{
    try {
        // A null texture is refused by init with an exception.
        update_backbuffer_texture(static_cast<ID3D11Texture2D*>(nullptr));
        ADD_FAILURE() << "expected error::exception";
    } catch (const error::exception& failure) {
        EXPECT_EQ(failure.text, "Unable to initiate crash video recorder invalid or null texture given");
    }
    auto game = make_d3d11();
    auto back_buffer = make_d3d11_texture(game.device.get(), 8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          make_pattern(8, 8, 4, 1));
    ASSERT_EQ(update_backbuffer_texture(back_buffer.get()), error::code::ok);
    const auto handle = block().texture_handle;
    // Once recording runs, a null back buffer still throws.
    EXPECT_THROW(update_backbuffer_texture(static_cast<ID3D11Texture2D*>(nullptr)), error::exception);
    EXPECT_EQ(block().texture_handle, handle) << "a refused frame leaves the recording as it was";
}

} // namespace
} // namespace corvanta::testing
