// What a Direct3D 11 device refuses in descriptions, maps and copies, with the results the runtime
// documents, next to the descriptions the kit itself uses.
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

namespace corvanta::testing {
namespace {

// Every texture here is 8 by 8 texels.
constexpr UINT side = 8;

// Builds a single-sample, single-element RGBA8 texture of side by side. The caller picks usage,
// bind, CPU access, misc flags and mip count; every other field stays zero.
D3D11_TEXTURE2D_DESC described(D3D11_USAGE usage, UINT bind, UINT cpu, UINT misc = 0, UINT mips = 1)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = side;
    desc.Height = side;
    desc.MipLevels = mips;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = usage;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = cpu;
    desc.MiscFlags = misc;
    return desc;
}

TEST(d3d11_rules, texture_descriptions_keep_usage_bind_and_cpu_access_apart)
{
    // Short names keep each case row on one line.
    constexpr UINT read = D3D11_CPU_ACCESS_READ;
    constexpr UINT write = D3D11_CPU_ACCESS_WRITE;
    constexpr UINT srv = D3D11_BIND_SHADER_RESOURCE;
    constexpr UINT target = D3D11_BIND_RENDER_TARGET;
    constexpr UINT shared = D3D11_RESOURCE_MISC_SHARED;
    struct description_case {
        const char* what;
        D3D11_TEXTURE2D_DESC desc;
        bool with_data;
        HRESULT expected;
    };
    // Each row pairs a description with the HRESULT expected from CreateTexture2D. The rows cover
    // these rules: default usage takes no CPU access, and staging needs CPU access with no binding
    // and no sharing. Dynamic allows only CPU write and is neither a render target nor shared.
    // Immutable needs initial data and no CPU access, and a shared texture has one mip.
    const description_case cases[] = {
        {"the recorder's shared copy", shared_texture_desc_11(side, side, DXGI_FORMAT_R8G8B8A8_UNORM), false, S_OK},
        {"the recorder's old shared copy, readable by the CPU", described(D3D11_USAGE_DEFAULT, srv, read, shared),
         false, E_INVALIDARG},
        {"default usage read by the CPU", described(D3D11_USAGE_DEFAULT, 0, read), false, E_INVALIDARG},
        {"default usage written by the CPU", described(D3D11_USAGE_DEFAULT, srv, write), false, E_INVALIDARG},
        {"a render target", described(D3D11_USAGE_DEFAULT, target | srv, 0), false, S_OK},
        {"staging read back", described(D3D11_USAGE_STAGING, 0, read), false, S_OK},
        {"staging written and read", described(D3D11_USAGE_STAGING, 0, read | write), false, S_OK},
        {"staging bound as a shader resource", described(D3D11_USAGE_STAGING, srv, read), false, E_INVALIDARG},
        {"staging without CPU access", described(D3D11_USAGE_STAGING, 0, 0), false, E_INVALIDARG},
        {"staging and shared", described(D3D11_USAGE_STAGING, 0, read, shared), false, E_INVALIDARG},
        {"dynamic written by the CPU", described(D3D11_USAGE_DYNAMIC, srv, write), false, S_OK},
        {"dynamic read by the CPU", described(D3D11_USAGE_DYNAMIC, srv, read | write), false, E_INVALIDARG},
        {"dynamic render target", described(D3D11_USAGE_DYNAMIC, target, write), false, E_INVALIDARG},
        {"dynamic and shared", described(D3D11_USAGE_DYNAMIC, srv, write, shared), false, E_INVALIDARG},
        {"immutable with its contents", described(D3D11_USAGE_IMMUTABLE, srv, 0), true, S_OK},
        {"immutable without contents", described(D3D11_USAGE_IMMUTABLE, srv, 0), false, E_INVALIDARG},
        {"immutable written by the CPU", described(D3D11_USAGE_IMMUTABLE, srv, write), true, E_INVALIDARG},
        {"shared with a mip chain", described(D3D11_USAGE_DEFAULT, srv, 0, shared, 2), false, E_INVALIDARG},
    };
    auto game = make_d3d11();
    const auto texels = make_pattern(side, side, 4, 1);
    // Initial data for every mip level a case may have.
    const D3D11_SUBRESOURCE_DATA data[] = {{texels.data(), side * 4, 0}, {texels.data(), side * 4, 0}};
    for (const auto& c : cases) {
        com_ptr<ID3D11Texture2D> texture;
        // The texture is created with initial data only for rows that ask for it; the streamed
        // text names the case that failed.
        EXPECT_EQ(game.device->CreateTexture2D(&c.desc, c.with_data ? data : nullptr, texture.put()), c.expected)
            << c.what;
        // The out pointer is non-null exactly when creation succeeds.
        EXPECT_EQ(static_cast<bool>(texture), c.expected == S_OK) << c.what;
    }
}

TEST(d3d11_rules, map_needs_the_matching_cpu_access_and_discard_needs_dynamic_usage)
{
    struct map_case {
        const char* what;
        D3D11_TEXTURE2D_DESC desc;
        D3D11_MAP type;
        HRESULT expected;
    };
    // Map read needs CPU read access and write needs CPU write access. Discard is for dynamic
    // textures only; a dynamic texture cannot be read, and a default texture cannot be mapped.
    const map_case cases[] = {
        {"read from staging", described(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ), D3D11_MAP_READ, S_OK},
        {"write to read-only staging", described(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ), D3D11_MAP_WRITE,
         E_INVALIDARG},
        {"write to staging", described(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE), D3D11_MAP_WRITE, S_OK},
        {"discard on staging", described(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE), D3D11_MAP_WRITE_DISCARD,
         E_INVALIDARG},
        {"discard on dynamic", described(D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE),
         D3D11_MAP_WRITE_DISCARD, S_OK},
        {"read from dynamic", described(D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE),
         D3D11_MAP_READ, E_INVALIDARG},
        {"read from default", described(D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0), D3D11_MAP_READ,
         E_INVALIDARG},
    };
    auto game = make_d3d11();
    for (const auto& c : cases) {
        com_ptr<ID3D11Texture2D> texture;
        // Every description here is valid, so a failed creation stops the test before Map gets a
        // null texture.
        ASSERT_EQ(game.device->CreateTexture2D(&c.desc, nullptr, texture.put()), S_OK) << c.what;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Maps subresource 0 with no flags.
        EXPECT_EQ(game.context->Map(texture.get(), 0, c.type, 0, &mapped), c.expected) << c.what;
    }
}

TEST(d3d11_rules, copies_and_updates_leave_destinations_they_may_not_write_alone)
{
    auto game = make_d3d11();
    auto other_game = make_d3d11();
    // The destination and source contents must differ, so that any copy that did happen would
    // show.
    const auto before = make_pattern(side, side, 4, 1);
    const auto source_texels = make_pattern(side, side, 4, 2);
    auto source = make_d3d11_texture(game.device.get(), side, side, DXGI_FORMAT_R8G8B8A8_UNORM, source_texels);

    const auto immutable_desc = described(D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0);
    const D3D11_SUBRESOURCE_DATA data{before.data(), side * 4, 0};
    com_ptr<ID3D11Texture2D> immutable;
    ASSERT_EQ(game.device->CreateTexture2D(&immutable_desc, &data, immutable.put()), S_OK);
    // CopyResource returns nothing, so a refused copy can only be seen in the destination's
    // contents.
    game.context->CopyResource(immutable.get(), source.get());
    write_d3d11_texture(game.context.get(), immutable.get(), source_texels);
    EXPECT_EQ(read_d3d11_texture(game.device.get(), game.context.get(), immutable.get()), before)
        << "an immutable texture keeps what it was made with";

    auto foreign = make_d3d11_texture(other_game.device.get(), side, side, DXGI_FORMAT_R8G8B8A8_UNORM, before);
    // The destination belongs to another device, and the copy goes through this device's context.
    game.context->CopyResource(foreign.get(), source.get());
    EXPECT_EQ(read_d3d11_texture(other_game.device.get(), other_game.context.get(), foreign.get()), before)
        << "a texture of another device";

    const auto dynamic_desc = described(D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE);
    com_ptr<ID3D11Texture2D> dynamic;
    ASSERT_EQ(game.device->CreateTexture2D(&dynamic_desc, nullptr, dynamic.put()), S_OK);
    write_d3d11_texture(game.context.get(), dynamic.get(), source_texels);
    // The expected all-zero bytes are what the dynamic texture, made without data, reads back, so
    // the write helper left it unchanged.
    EXPECT_EQ(read_d3d11_texture(game.device.get(), game.context.get(), dynamic.get()),
              std::vector<std::byte>(before.size()))
        << "a dynamic texture takes its contents through Map only";
}

TEST(d3d11_rules, a_resolve_needs_one_typed_format_that_both_textures_take)
{
    struct resolve_case {
        DXGI_FORMAT source;
        DXGI_FORMAT destination;
        DXGI_FORMAT format;
        bool resolved;
    };
    constexpr auto unorm = DXGI_FORMAT_R8G8B8A8_UNORM;
    constexpr auto srgb = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    constexpr auto typeless = DXGI_FORMAT_R8G8B8A8_TYPELESS;
    // Two typed formats of different families, here RGBA and BGRA, never resolve.
    const resolve_case cases[] = {
        {unorm, unorm, unorm, true},
        {srgb, srgb, srgb, true},
        {srgb, unorm, unorm, false}, // two typed formats must be the same one
        {srgb, unorm, srgb, false},
        {typeless, unorm, unorm, true}, // with a typeless side, the typed side's format
        {unorm, typeless, unorm, true},
        {typeless, unorm, srgb, false},
        {typeless, typeless, srgb, true}, // two typeless sides: any typed member of their family
        {typeless, typeless, typeless, false},
        {unorm, DXGI_FORMAT_B8G8R8A8_UNORM, unorm, false},
    };
    auto game = make_d3d11();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " into " << c.destination << " as " << c.format);
        auto source_desc = described(D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
        source_desc.Format = c.source;
        // Four samples make the source multisampled, which ResolveSubresource needs.
        source_desc.SampleDesc = {4, 0};
        com_ptr<ID3D11Texture2D> source; // every sample 0
        ASSERT_EQ(game.device->CreateTexture2D(&source_desc, nullptr, source.put()), S_OK);
        const auto before = make_pattern(side, side, 4, 1);
        auto destination = make_d3d11_texture(game.device.get(), side, side, c.destination, before);
        // ResolveSubresource returns nothing, so the destination's contents are the only sign of
        // whether it ran.
        game.context->ResolveSubresource(destination.get(), 0, source.get(), 0, c.format);
        const auto after = read_d3d11_texture(game.device.get(), game.context.get(), destination.get());
        // A resolve turns the destination into the source's zeros, while a refused one leaves the
        // pattern. Each case checks that exactly one of the two happened.
        EXPECT_EQ(after == std::vector<std::byte>(before.size()), c.resolved);
        EXPECT_EQ(after == before, !c.resolved);
    }
}

} // namespace
} // namespace corvanta::testing
