// The Direct3D 11 stand-in as the recorder and the helper use it: shared textures seen from another
// process, copies that the real runtime would refuse, descriptions it would reject.
#include "testing/d3d/child_process.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <sstream>
#include <thread>

namespace corvanta::testing {
namespace {

constexpr UINT width = 64;
constexpr UINT height = 48;


std::string texels_line(UINT w, UINT h, DXGI_FORMAT format, const std::vector<std::byte>& texels)
{
    std::ostringstream line;
    // std::hex is set only after the format is written, so width, height and the format's numeric
    // value print in decimal and only the fingerprint prints in hex.
    line << "texels " << w << ' ' << h << ' ' << format << ' ' << std::hex << fingerprint(texels);
    return line.str();
}

// Formats the handle's numeric value as lower-case hex with no prefix, the form the reader's
// open11 command takes. The 32-byte buffer holds the widest 64-bit value (16 digits) plus the
// terminator.
std::string handle_text(HANDLE handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

// The reader is a second process that talks by request and reply. It opens the texture once and is
// then asked to read it after each copy, so later copies must show through the same opened texture
// without reopening it.
TEST(d3d11_standin, another_process_opens_the_shared_texture_and_sees_later_copies)
{
    auto game = make_d3d11();
    const auto first = make_pattern(width, height, 4, 1);
    const auto second = make_pattern(width, height, 4, 2);
    auto back_buffer = make_d3d11_texture(game.device.get(), width, height, DXGI_FORMAT_R8G8B8A8_UNORM, first);
    const auto desc = shared_texture_desc_11(width, height, DXGI_FORMAT_R8G8B8A8_UNORM);
    com_ptr<ID3D11Texture2D> shared;
    // A texture from this description yields a shared handle below; the last test in this file
    // shows that one made without the shared flag does not.
    ASSERT_EQ(game.device->CreateTexture2D(&desc, nullptr, shared.put()), S_OK);
    com_ptr<IDXGIResource> resource;
    ASSERT_EQ(shared->QueryInterface(IID_PPV_ARGS(resource.put())), S_OK);
    HANDLE handle = nullptr;
    ASSERT_EQ(resource->GetSharedHandle(&handle), S_OK);
    ASSERT_NE(handle, nullptr);

    // The copy is made before the reader opens the texture, so its first read must already show
    // `first`.
    game.context->CopyResource(shared.get(), back_buffer.get());
    child_process reader({CORVANTA_TEXTURE_READER});
    ASSERT_EQ(reader.ask("open11 0 " + handle_text(handle)), "ok");
    EXPECT_EQ(reader.ask("read"), texels_line(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, first));

    // Only the back buffer is rewritten. The reader sees `second` only after the next copy reaches
    // the shared texture.
    write_d3d11_texture(game.context.get(), back_buffer.get(), second);
    game.context->CopyResource(shared.get(), back_buffer.get());
    EXPECT_EQ(reader.ask("read"), texels_line(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, second));

    // A device on another adapter cannot open it; once the texture is gone nobody can.
    EXPECT_NE(reader.ask("open11 1 " + handle_text(handle)), "ok");
    // Both references hold the same texture, so both must go before it is gone. Releasing only one
    // would leave the reopen below succeeding.
    resource.reset();
    shared.reset();
    EXPECT_NE(reader.ask("open11 0 " + handle_text(handle)), "ok");
    EXPECT_EQ(reader.finish(), 0);
}

TEST(d3d11_standin, devices_tell_the_adapter_they_run_on)
{
    com_ptr<IDXGIFactory1> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(factory.put())), S_OK);
    com_ptr<IDXGIFactory4> factory4;
    ASSERT_EQ(factory->QueryInterface(IID_PPV_ARGS(factory4.put())), S_OK);
    for (UINT index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        DXGI_ADAPTER_DESC1 listed{};
        ASSERT_EQ(adapter_at(index)->GetDesc1(&listed), S_OK);

        auto game = make_d3d11(adapter_at(index).get());
        com_ptr<IDXGIDevice> dxgi_device;
        ASSERT_EQ(game.device->QueryInterface(IID_PPV_ARGS(dxgi_device.put())), S_OK);
        com_ptr<IDXGIAdapter> adapter;
        ASSERT_EQ(dxgi_device->GetAdapter(adapter.put()), S_OK);
        com_ptr<IDXGIAdapter1> adapter1;
        ASSERT_EQ(adapter->QueryInterface(IID_PPV_ARGS(adapter1.put())), S_OK);
        DXGI_ADAPTER_DESC1 desc{};
        ASSERT_EQ(adapter1->GetDesc1(&desc), S_OK);
        // Only LowPart is compared, here and below.
        EXPECT_EQ(desc.AdapterLuid.LowPart, listed.AdapterLuid.LowPart);

        d3d12_setup game12(adapter_at(index).get());
        EXPECT_EQ(game12.device()->GetAdapterLuid().LowPart, listed.AdapterLuid.LowPart);

        com_ptr<IDXGIAdapter1> by_luid;
        ASSERT_EQ(factory4->EnumAdapterByLuid(listed.AdapterLuid, IID_PPV_ARGS(by_luid.put())), S_OK);
        ASSERT_EQ(by_luid->GetDesc1(&desc), S_OK);
        EXPECT_EQ(desc.AdapterLuid.LowPart, listed.AdapterLuid.LowPart);
    }
    com_ptr<IDXGIAdapter1> none;
    // A LUID that matches no listed adapter must give DXGI_ERROR_NOT_FOUND and leave the out
    // pointer null.
    EXPECT_EQ(factory4->EnumAdapterByLuid(LUID{0x9999, 0}, IID_PPV_ARGS(none.put())), DXGI_ERROR_NOT_FOUND);
    EXPECT_FALSE(none);
}

TEST(d3d11_standin, copy_resource_copies_only_between_compatible_textures)
{
    struct copy_case {
        const char* what;
        UINT width;
        UINT height;
        DXGI_FORMAT format;
        bool copied;
    };
    // `copied` says whether the target should end up changed. For example, in "other width" the
    // target is 65x48, the copy must leave it alone, and `after` must still equal `before`.
    const copy_case cases[] = {
        {"same description", width, height, DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {"same format family", width, height, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, true},
        {"other format of the same size", width, height, DXGI_FORMAT_B8G8R8A8_UNORM, false},
        {"other width", width + 1, height, DXGI_FORMAT_R8G8B8A8_UNORM, false},
        {"other height", width, height - 1, DXGI_FORMAT_R8G8B8A8_UNORM, false},
    };
    auto game = make_d3d11();
    auto source = make_d3d11_texture(game.device.get(), width, height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                     make_pattern(width, height, 4, 7));
    for (const auto& c : cases) {
        // This pattern differs from the source's, so a copy that did happen shows as `after !=
        // before`.
        const auto before = make_pattern(c.width, c.height, 4, 9);
        auto target = make_d3d11_texture(game.device.get(), c.width, c.height, c.format, before);
        // D3D11 CopyResource returns nothing, so a refused copy shows only as an unchanged target.
        game.context->CopyResource(target.get(), source.get());
        const auto after = read_d3d11_texture(game.device.get(), game.context.get(), target.get());
        EXPECT_EQ(after == before, !c.copied) << c.what;
    }
}

TEST(d3d11_standin, rejects_descriptions_and_handles_it_cannot_honour)
{
    auto game = make_d3d11();
    struct bad_case {
        const char* what;
        D3D11_TEXTURE2D_DESC desc;
    };
    // Each bad description starts from a valid shared one and changes one field, so that field
    // alone is at fault.
    auto zero_width = shared_texture_desc_11(width, height, DXGI_FORMAT_R8G8B8A8_UNORM);
    zero_width.Width = 0;
    auto unknown_format = shared_texture_desc_11(width, height, DXGI_FORMAT_UNKNOWN);
    auto shared_staging = shared_texture_desc_11(width, height, DXGI_FORMAT_R8G8B8A8_UNORM);
    shared_staging.Usage = D3D11_USAGE_STAGING;
    // Bind flags are cleared so that only the shared-plus-staging combination is wrong, not a
    // staging texture with bind flags.
    shared_staging.BindFlags = 0;
    auto too_many_mips = shared_texture_desc_11(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    // A 4x4 texture has three levels (4, 2, 1), so asking for four goes past 1x1.
    too_many_mips.MipLevels = 4;
    for (const auto& c : {bad_case{"zero width", zero_width}, bad_case{"unknown format", unknown_format},
                          bad_case{"shared staging", shared_staging}, bad_case{"mips past 1x1", too_many_mips}}) {
        com_ptr<ID3D11Texture2D> texture;
        EXPECT_EQ(game.device->CreateTexture2D(&c.desc, nullptr, texture.put()), E_INVALIDARG) << c.what;
        EXPECT_FALSE(texture) << c.what;
    }

    auto plain = make_d3d11_texture(game.device.get(), width, height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                    make_pattern(width, height, 4, 3));
    com_ptr<IDXGIResource> resource;
    ASSERT_EQ(plain->QueryInterface(IID_PPV_ARGS(resource.put())), S_OK);
    HANDLE handle = nullptr;
    EXPECT_EQ(resource->GetSharedHandle(&handle), E_INVALIDARG) << "a texture made without the shared flag";

    com_ptr<ID3D11Texture2D> opened;
    // Neither a null handle nor a value never handed out may open. `opened` must stay null after
    // both attempts.
    EXPECT_EQ(game.device->OpenSharedResource(nullptr, IID_PPV_ARGS(opened.put())), E_INVALIDARG);
    EXPECT_EQ(game.device->OpenSharedResource(reinterpret_cast<HANDLE>(std::uintptr_t{0x1234}),
                                              IID_PPV_ARGS(opened.put())),
              E_INVALIDARG);
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace corvanta::testing

namespace corvanta::testing {
namespace {

TEST(d3d11_standin, a_reader_in_another_process_never_sees_half_of_one_copy)
{
    // 1024x1024 texels at 4 bytes each makes every copy move 4 MiB.
    constexpr UINT side = 1024;
    auto game = make_d3d11();
    const auto first = make_pattern(side, side, 4, 1);
    const auto second = make_pattern(side, side, 4, 2);
    auto picture_a = make_d3d11_texture(game.device.get(), side, side, DXGI_FORMAT_R8G8B8A8_UNORM, first);
    auto picture_b = make_d3d11_texture(game.device.get(), side, side, DXGI_FORMAT_R8G8B8A8_UNORM, second);
    const auto desc = shared_texture_desc_11(side, side, DXGI_FORMAT_R8G8B8A8_UNORM);
    com_ptr<ID3D11Texture2D> shared;
    ASSERT_EQ(game.device->CreateTexture2D(&desc, nullptr, shared.put()), S_OK);
    com_ptr<IDXGIResource> resource;
    ASSERT_EQ(shared->QueryInterface(IID_PPV_ARGS(resource.put())), S_OK);
    HANDLE handle = nullptr;
    ASSERT_EQ(resource->GetSharedHandle(&handle), S_OK);
    game.context->CopyResource(shared.get(), picture_a.get());

    child_process reader({CORVANTA_TEXTURE_READER});
    ASSERT_EQ(reader.ask("open11 0 " + handle_text(handle)), "ok");
    // Shared by both threads, hence atomic. It stops the writer once the reader loop is done.
    std::atomic<bool> reading{true};
    // A writer that never pauses between copies: the reader still gets its turn, as a GPU serialises the
    // two, and never takes a copy while one is being written.
    std::thread writer([&] {
        // Alternates pictures: even frames copy A, odd frames copy B. Only this thread uses the
        // context while it runs; the main thread talks only to the reader.
        for (unsigned frame = 0; reading.load(); ++frame) {
            game.context->CopyResource(shared.get(), frame % 2 ? picture_b.get() : picture_a.get());
        }
    });
    const auto whole_a = texels_line(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, first);
    const auto whole_b = texels_line(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, second);
    int torn = 0;
    for (int read = 0; read < 60; ++read) {
        const auto seen = reader.ask("read");
        // A read counts as torn when it matches neither whole picture. The comparison adds 1 or 0.
        torn += seen != whole_a && seen != whole_b;
    }
    // The flag must be cleared before join, or the writer loop never ends and join blocks forever.
    reading.store(false);
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(reader.finish(), 0);
}

} // namespace
} // namespace corvanta::testing
