/*
 * Implements the renderer test helpers. One helper creates a uniquely named shared block that a
 * renderer can open as a client. Others make shared Direct3D 11 or 12 textures and fill them with
 * colour bands. The rest predict the 16-bit pixel the colour pass writes. Expected pixels come
 * from rgb_to_yuv_color followed by a 5/6/5 pack, so they follow any change to that conversion.
 */
#include "renderer_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "helper/shared_memory_context.h"
#include "helper/yuv_unpack.h"

namespace corvanta::renderer_testing {
namespace {

std::uint32_t unorm(float value, std::uint32_t top)
{
    // Clamps to 0..1, scales to the field's top value and rounds to nearest: 0.5 with top 31 gives
    // 15.5 + 0.5 = 16.
    return static_cast<std::uint32_t>(std::min(std::max(value, 0.0f), 1.0f) * static_cast<float>(top) + 0.5f);
}

std::uint16_t pack(const std::array<float, 4>& yuv)
{
    // Component 0 fills the 5 high bits, component 1 the middle 6 and component 2 the low 5, so
    // all three ones give 0xFFFF.
    return static_cast<std::uint16_t>((unorm(yuv[0], 31) << 11) | (unorm(yuv[1], 63) << 5) | unorm(yuv[2], 31));
}

} // namespace

test_block::test_block()
{
    // Two random numbers are appended so tests running at once do not open each other's block.
    // create_exclusive is used, and a failed mapping throws here instead of leaving block_ null.
    std::random_device random;
    name_ = std::string(shared_mem::block_name_prefix) + "renderers_" + std::to_string(random()) +
            std::to_string(random());
    platform::shared_memory_status status;
    mapping_ = platform::shared_memory_mapping::create_exclusive(name_, sizeof(shared_mem::helper_shared_block), status);
    view_ = platform::shared_memory_view::map(mapping_, sizeof(shared_mem::helper_shared_block), status);
    if (!view_) {
        throw std::runtime_error("the block could not be made");
    }
    block_ = static_cast<shared_mem::helper_shared_block*>(view_.data());
    // Marks the block active the way the library does before any renderer reads it.
    shared_mem::store_release(block_->active, 1);
}

std::shared_ptr<helper::shared_memory_context> test_block::client() const
{
    // Each call opens a fresh context on the block by its name, as a renderer process would.
    return std::make_shared<helper::shared_memory_context>(name_);
}

std::vector<std::byte> bands(UINT width, UINT height, const std::vector<rgb>& colours)
{
    std::vector<std::byte> texels(std::size_t{width} * height * 4);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            // x * n / width picks the band: with width 64 and 3 colours, x 0..21 get colour 0,
            // 22..42 colour 1 and 43..63 colour 2.
            const auto& colour = colours[x * colours.size() / width];
            auto* texel = texels.data() + (std::size_t{y} * width + x) * 4;
            texel[0] = static_cast<std::byte>(colour[0]);
            texel[1] = static_cast<std::byte>(colour[1]);
            texel[2] = static_cast<std::byte>(colour[2]);
            texel[3] = std::byte{255};
        }
    }
    return texels;
}

std::uint16_t packed(const rgb& colour)
{
    // Scales each 8-bit channel to 0..1 before the conversion, matching the float texels the
    // colour pass samples.
    return pack(helper::rgb_to_yuv_color(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f));
}

std::vector<std::uint16_t> packed_each(const std::vector<rgb>& colours)
{
    std::vector<std::uint16_t> pixels;
    for (const auto& colour : colours) {
        pixels.push_back(packed(colour));
    }
    return pixels;
}

std::uint16_t packed_bar()
{
    return pack(helper::rgb_to_yuv_color(0.0f, 0.0f, 0.0f));
}

std::vector<std::uint16_t> pixels_at(const helper::frame_list& frames, std::uint64_t width, std::uint64_t x,
                                     std::uint64_t y)
{
    std::vector<std::uint16_t> pixels;
    for (const auto& frame : frames) {
        pixels.push_back(pixel_at(frame, width, x, y));
    }
    return pixels;
}

shared_texture_11::shared_texture_11(UINT adapter, UINT width, UINT height, DXGI_FORMAT format)
    : d3d_(testing::make_d3d11(testing::adapter_at(adapter).get()))
{
    const auto desc = testing::shared_texture_desc_11(width, height, format);
    if (FAILED(d3d_.device->CreateTexture2D(&desc, nullptr, texture_.put()))) {
        throw std::runtime_error("the shared texture could not be made");
    }
    com_ptr<IDXGIResource> resource;
    HANDLE handle = nullptr;
    texture_->QueryInterface(IID_PPV_ARGS(resource.put()));
    // The shared handle is kept as an integer because the block stores it that way.
    resource->GetSharedHandle(&handle);
    handle_ = reinterpret_cast<std::uintptr_t>(handle);
}

void shared_texture_11::write(const std::vector<std::byte>& texels)
{
    testing::write_d3d11_texture(d3d_.context.get(), texture_.get(), texels);
}

shared_texture_12::shared_texture_12(UINT adapter, UINT width, UINT height, const std::string& name,
                                     DXGI_FORMAT format)
    : d3d_(std::make_unique<testing::d3d12_setup>(testing::adapter_at(adapter).get()))
{
    texture_ = testing::make_shared_texture_12(d3d_->device(), width, height, format);
    if (!texture_) {
        throw std::runtime_error("the shared texture could not be made");
    }
    // Each byte of the name becomes one wide character.
    const std::wstring wide(name.begin(), name.end());
    if (FAILED(d3d_->device()->CreateSharedHandle(texture_.get(), nullptr, GENERIC_ALL, wide.c_str(), &handle_))) {
        throw std::runtime_error("the texture could not be shared");
    }
}

shared_texture_12::~shared_texture_12()
{
    // The named handle is owned by this object, so it is closed here while the texture itself goes
    // with its com_ptr.
    CloseHandle(handle_);
}

void shared_texture_12::write(const std::vector<std::byte>& texels)
{
    d3d_->write_texture(texture_.get(), texels);
}

void shared_texture_12::leave_in(D3D12_RESOURCE_STATES state)
{
    d3d_->transition_texture(texture_.get(), D3D12_RESOURCE_STATE_COMMON, state);
}

void publish_texture_name(shared_mem::helper_shared_block& block, const std::string& name, std::uint64_t handle)
{
    // Clearing the handle first means a reader that sees a nonzero handle after the final store
    // finds the whole new name. The copy includes the NUL but never runs past the field.
    shared_mem::store_release(block.texture_handle, 0);
    std::memcpy(block.texture_name, name.c_str(), std::min(name.size() + 1, sizeof block.texture_name));
    shared_mem::store_release(block.texture_handle, handle);
}

std::string read_text_file(const std::string& path)
{
    // Opened in binary so \r\n in subtitle files reaches the comparison as written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace corvanta::renderer_testing
