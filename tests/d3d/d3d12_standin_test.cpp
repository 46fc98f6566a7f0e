// The Direct3D 12 stand-in as the recorder and the helper use it: a committed texture in a shared heap
// opened by name from another process, invalid copies caught at Close, footprints for read-back.
#include "helper/d3d12_transition.h"
#include "testing/d3d/child_process.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace corvanta::testing {
namespace {

// Size used by the sharing and copy tests. The footprint test sets its own sizes per case.
constexpr UINT width = 80;
constexpr UINT height = 30;

// Reports a null texture as a non-fatal failure, then passes the pointer on, so a caller's next
// call sees the empty pointer.
com_ptr<ID3D12Resource> make_shared_texture(ID3D12Device* device, UINT w, UINT h, DXGI_FORMAT format)
{
    auto texture = make_shared_texture_12(device, w, h, format);
    EXPECT_TRUE(texture);
    return texture;
}

// Copies `source` into `target` on a queue of the game's own and leaves `target` in COMMON, the way the
// recorder does.
HRESULT copy_on_queue(ID3D12Device* device, ID3D12Resource* target, ID3D12Resource* source)
{
    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    com_ptr<ID3D12CommandQueue> queue;
    com_ptr<ID3D12Fence> fence;
    const D3D12_COMMAND_QUEUE_DESC queue_desc{};
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put()));
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr, IID_PPV_ARGS(list.put()));
    device->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(queue.put()));
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put()));
    list->CopyResource(target, source);
    // The before-state is COPY_DEST because the copy promoted `target` there. Leaving it in COMMON
    // lets the next call promote it again and lets another device use it.
    list->ResourceBarrier(1, std::array{helper::transition(target, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COMMON)}.data());
    const auto closed = list->Close();
    if (FAILED(closed)) {
        return closed;
    }
    ID3D12CommandList* lists[] = {list.get()};
    queue->ExecuteCommandLists(1, lists);
    queue->Signal(fence.get(), 1);
    return fence->SetEventOnCompletion(1, nullptr); // blocks until the copy has run
}

// Builds the same single-line reply the reader gives to "read", with only the fingerprint in hex.
std::string texels_line(UINT w, UINT h, DXGI_FORMAT format, const std::vector<std::byte>& texels)
{
    std::ostringstream line;
    line << "texels " << w << ' ' << h << ' ' << format << ' ' << std::hex << fingerprint(texels);
    return line.str();
}

TEST(d3d12_standin, another_process_opens_the_texture_by_name_until_the_naming_handle_closes)
{
    d3d12_setup game;
    const auto first = make_pattern(width, height, 4, 11);
    const auto second = make_pattern(width, height, 4, 12);
    auto back_buffer = game.make_texture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, first);
    auto shared = make_shared_texture(game.device(), width, height, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The process id in the name keeps test processes run at the same time from taking each
    // other's name.
    const std::string name = "d3d12-standin-test-" + std::to_string(::getpid());
    // A char-by-char widening, which holds here because the name is plain ASCII.
    const std::wstring wide_name(name.begin(), name.end());
    HANDLE handle = nullptr;
    ASSERT_EQ(game.device()->CreateSharedHandle(shared.get(), nullptr, GENERIC_ALL, wide_name.c_str(), &handle), S_OK);
    HANDLE again = nullptr;
    // A second handle for the same resource under a name already in use is refused.
    EXPECT_EQ(game.device()->CreateSharedHandle(shared.get(), nullptr, GENERIC_ALL, wide_name.c_str(), &again),
              DXGI_ERROR_NAME_ALREADY_EXISTS);

    ASSERT_EQ(copy_on_queue(game.device(), shared.get(), back_buffer.get()), S_OK);
    child_process reader({CORVANTA_TEXTURE_READER});
    ASSERT_EQ(reader.ask("open12 0 " + name), "ok");
    EXPECT_EQ(reader.ask("read"), texels_line(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, first));

    game.write_texture(back_buffer.get(), second);
    ASSERT_EQ(copy_on_queue(game.device(), shared.get(), back_buffer.get()), S_OK);
    EXPECT_EQ(reader.ask("read"), texels_line(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, second));
    EXPECT_NE(reader.ask("open12 1 " + name), "ok") << "a device on another adapter";

    ASSERT_TRUE(CloseHandle(handle));
    // The name lived only as long as the handle that created it, even though the texture itself
    // lives on.
    EXPECT_NE(reader.ask("open12 0 " + name), "ok") << "the name went with the handle that made it";
    EXPECT_EQ(reader.finish(), 0);
}

TEST(d3d12_standin, names_from_outside_stay_inside_the_shared_memory_namespace)
{
    d3d12_setup game;
    auto shared = make_shared_texture(game.device(), 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Names with path parts, separators, spaces and non-ASCII characters must each be created and
    // opened back by the same name.
    for (const std::wstring name : {L"../../tmp/escape", L"a/b\\c d", L"caf\u00e9-\u4e2d"}) {
        HANDLE made = nullptr;
        ASSERT_EQ(game.device()->CreateSharedHandle(shared.get(), nullptr, GENERIC_ALL, name.c_str(), &made), S_OK);
        HANDLE opened = nullptr;
        EXPECT_EQ(game.device()->OpenSharedHandleByName(name.c_str(), GENERIC_ALL, &opened), S_OK);
        com_ptr<ID3D12Resource> resource;
        EXPECT_EQ(game.device()->OpenSharedHandle(opened, IID_PPV_ARGS(resource.put())), S_OK);
        EXPECT_TRUE(CloseHandle(opened));
        EXPECT_TRUE(CloseHandle(made));
    }
    HANDLE none = nullptr;
    // A 300-character name is never found when opened, and, below, refused when created. An empty
    // name is never found.
    EXPECT_EQ(game.device()->OpenSharedHandleByName(std::wstring(300, L'x').c_str(), GENERIC_ALL, &none),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(game.device()->OpenSharedHandleByName(L"", GENERIC_ALL, &none), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(game.device()->CreateSharedHandle(shared.get(), nullptr, GENERIC_ALL, std::wstring(300, L'x').c_str(),
                                                &none),
              E_INVALIDARG);
}

TEST(d3d12_standin, a_copy_between_incompatible_resources_fails_the_list)
{
    d3d12_setup game;
    auto source = game.make_texture(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(width, height, 4, 1));
    const auto untouched = make_pattern(width, height, 4, 2);
    auto other_format = game.make_texture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, untouched);
    auto other_size = game.make_texture(width, height + 2, DXGI_FORMAT_R8G8B8A8_UNORM,
                                        make_pattern(width, height + 2, 4, 3));
    auto same_family = game.make_texture(width, height, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, untouched);

    // Both refused copies fail at Close, so nothing runs and the targets keep their contents; only
    // `other_format` is read back to show it.
    EXPECT_EQ(copy_on_queue(game.device(), other_format.get(), source.get()), E_INVALIDARG);
    EXPECT_EQ(copy_on_queue(game.device(), other_size.get(), source.get()), E_INVALIDARG);
    EXPECT_EQ(game.read_texture(other_format.get()), untouched);
    // Copying between formats of the same family is allowed and must give byte-identical contents.
    EXPECT_EQ(copy_on_queue(game.device(), same_family.get(), source.get()), S_OK);
    EXPECT_EQ(game.read_texture(same_family.get()), game.read_texture(source.get()));
}

TEST(d3d12_standin, copyable_footprints_align_rows_and_placements)
{
    d3d12_setup game;
    struct footprint_case {
        UINT w;
        UINT h;
        DXGI_FORMAT format;
        UINT row_pitch;
        UINT64 row_size;
        UINT64 total;
    };
    // Row pitch is the row size rounded up to 256 bytes, and the total leaves the last row
    // unpadded. For 100x10 RGBA8: each row is 400 bytes, padded to 512, so the total is 9 x 512 +
    // 400. For 640 px at 2 bytes, the row is 1280 bytes, already a multiple of 256. For 1x1 at 8
    // bytes, the pitch is 256 but the total is just 8.
    const footprint_case cases[] = {
        {640, 480, DXGI_FORMAT_B5G6R5_UNORM, 1280, 1280, 1280ull * 480},
        {100, 10, DXGI_FORMAT_R8G8B8A8_UNORM, 512, 400, 512ull * 9 + 400},
        {1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, 256, 8, 8},
    };
    for (const auto& c : cases) {
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = c.w;
        desc.Height = c.h;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = c.format;
        desc.SampleDesc = {1, 0};
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
        UINT rows = 0;
        UINT64 row_size = 0;
        UINT64 total = 0;
        // Asks for subresource 0 only, with base offset 0.
        game.device()->GetCopyableFootprints(&desc, 0, 1, 0, &layout, &rows, &row_size, &total);
        EXPECT_EQ(layout.Footprint.RowPitch, c.row_pitch) << c.w << 'x' << c.h;
        EXPECT_EQ(rows, c.h);
        EXPECT_EQ(row_size, c.row_size);
        EXPECT_EQ(total, c.total);
    }
}

} // namespace
} // namespace corvanta::testing
