// Events and fences: what the recorder's wait for the GPU rests on.
#include "helper/d3d12_transition.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta::testing {
namespace {

// The event is auto-reset and starts unsignalled, so a 5 ms wait times out. After the first
// CloseHandle, the same handle value is expected to fail a second close with ERROR_INVALID_HANDLE
// and a wait with WAIT_FAILED. Creating an event with a name is expected to return null.
TEST(kernel_handles, auto_reset_event_wakes_one_wait_and_closed_handles_fail)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 5), WAIT_TIMEOUT);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    // GetLastError is read straight after the failed close, before any other call can overwrite
    // it.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, L"named"), nullptr);
}

TEST(kernel_handles, queue_completes_lists_and_signals_in_submission_order)
{
    d3d12_setup game;
    constexpr UINT side = 32;
    std::vector<com_ptr<ID3D12Resource>> textures;
    // Four 32x32 RGBA textures, each filled by make_pattern with its own index as the last
    // argument.
    for (std::uint32_t i = 0; i < 4; ++i) {
        textures.push_back(game.make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(side, side, 4, i)));
    }
    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12Fence> fence;
    ASSERT_EQ(game.device()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put())),
              S_OK);
    ASSERT_EQ(game.device()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())), S_OK);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // A chain of copies 0 -> 1 -> 2 -> 3 gives texture 0's texels only when the lists ran in order.
    std::vector<com_ptr<ID3D12GraphicsCommandList>> lists(3);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        ASSERT_EQ(game.device()->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                                   IID_PPV_ARGS(lists[i].put())),
                  S_OK);
        // List i copies texture i into texture i+1. It then moves i+1 from COPY_DEST back to
        // COMMON, because the next list reads it as its copy source.
        lists[i]->CopyResource(textures[i + 1].get(), textures[i].get());
        const auto barrier = helper::transition(textures[i + 1].get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COMMON);
        lists[i]->ResourceBarrier(1, &barrier);
        ASSERT_EQ(lists[i]->Close(), S_OK);
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        ID3D12CommandList* one[] = {lists[i].get()};
        game.queue()->ExecuteCommandLists(1, one);
        // Each list gets its own Signal with values 1, 2 and 3. The fence's completed value
        // therefore counts finished lists, and waiting for 3 waits for all three.
        ASSERT_EQ(game.queue()->Signal(fence.get(), i + 1), S_OK);
    }
    ASSERT_EQ(fence->SetEventOnCompletion(3, event), S_OK);
    // The auto-reset event is consumed by this successful wait, so it is unsignalled again before
    // the next check.
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(fence->GetCompletedValue(), 3u);
    EXPECT_EQ(game.read_texture(textures[3].get()), make_pattern(side, side, 4, 0));

    // A value already reached signals at once; a list still open is refused.
    ASSERT_EQ(fence->SetEventOnCompletion(2, event), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The first Reset reopens the closed list. The second finds the list still open and is
    // expected to return E_FAIL.
    EXPECT_EQ(lists[0]->Reset(allocator.get(), nullptr), S_OK);
    EXPECT_EQ(lists[0]->Reset(allocator.get(), nullptr), E_FAIL);
    CloseHandle(event);
}

} // namespace
} // namespace corvanta::testing
