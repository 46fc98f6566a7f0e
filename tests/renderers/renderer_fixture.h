// What the renderer tests share: a shared block made the way the library makes it, and a game's shared
// back-buffer copy for either Direct3D version, filled with known pictures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/helper_shared_block.h"
#include "helper/cpu_frame.h"
#include "platform/shared_memory.h"
#include "testing/d3d/d3d_fixtures.h"

namespace corvanta::helper {
class shared_memory_context;
}

namespace corvanta::renderer_testing {

// PCI device ids of the stand-in's adapters: 1 and 2 are two cards of one model.
inline constexpr std::uint32_t adapter_0_device_id = 0x0100;
inline constexpr std::uint32_t adapter_1_device_id = 0x0200;
// Their LUIDs as the block holds them.
inline constexpr std::uint64_t adapter_luids[] = {0x1000, 0x2000, 0x3000};

class test_block {
public:
    test_block();
    test_block(const test_block&) = delete;
    test_block& operator=(const test_block&) = delete;

    shared_mem::helper_shared_block& block() { return *block_; }
    const std::string& name() const { return name_; }
    std::shared_ptr<helper::shared_memory_context> client() const;

private:
    std::string name_;
    platform::shared_memory_mapping mapping_;
    platform::shared_memory_view view_;
    shared_mem::helper_shared_block* block_ = nullptr;
};

using rgb = std::array<std::uint8_t, 3>;

// R8G8B8A8 texels: `colours` as vertical bands of equal width, left to right.
std::vector<std::byte> bands(UINT width, UINT height, const std::vector<rgb>& colours);

// The packed pixel the colour pass makes of an 8-bit colour.
std::uint16_t packed(const rgb& colour);
// The packed pixel of each of `colours`, in order.
std::vector<std::uint16_t> packed_each(const std::vector<rgb>& colours);
// The packed pixel of the clear colour (black through the conversion) that fills the bars.
std::uint16_t packed_bar();

// The game's copy of its back buffer, shared by handle the way the library's Direct3D 11 recorder does.
class shared_texture_11 {
public:
    shared_texture_11(UINT adapter, UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM);
    void write(const std::vector<std::byte>& texels);
    std::uint64_t handle() const { return handle_; }

private:
    testing::d3d11_setup d3d_;
    com_ptr<ID3D11Texture2D> texture_;
    std::uint64_t handle_ = 0;
};

// The game's copy of its back buffer, shared by name the way the library's Direct3D 12 recorder does.
class shared_texture_12 {
public:
    shared_texture_12(UINT adapter, UINT width, UINT height, const std::string& name,
                      DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM);
    ~shared_texture_12();
    shared_texture_12(const shared_texture_12&) = delete;
    shared_texture_12& operator=(const shared_texture_12&) = delete;
    void write(const std::vector<std::byte>& texels);
    // Moves the texture out of COMMON by a barrier on the game's device, which no other device may then use.
    void leave_in(D3D12_RESOURCE_STATES state);
    // The value of the named handle, which the library publishes beside the name.
    std::uint64_t handle() const { return reinterpret_cast<std::uintptr_t>(handle_); }

private:
    std::unique_ptr<testing::d3d12_setup> d3d_;
    com_ptr<ID3D12Resource> texture_;
    HANDLE handle_ = nullptr;
};

// Publishes a texture name the way the library does: the handle cleared, `name` written with its NUL,
// then `handle` (not 0) published.
void publish_texture_name(shared_mem::helper_shared_block& block, const std::string& name, std::uint64_t handle);

// The pixel at (x, y) of a frame `width` pixels wide.
inline std::uint16_t pixel_at(const helper::cpu_frame& frame, std::uint64_t width, std::uint64_t x, std::uint64_t y)
{
    return frame.at(y * width + x);
}

// The pixel at (x, y) of each frame, in the order of `frames`.
std::vector<std::uint16_t> pixels_at(const helper::frame_list& frames, std::uint64_t width, std::uint64_t x,
                                     std::uint64_t y);

std::string read_text_file(const std::string& path);

} // namespace corvanta::renderer_testing
