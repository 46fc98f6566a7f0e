// What a Direct3D 12 device refuses about resource states, command allocators and lifetimes: barriers that
// do not start from the current state, uses that neither match nor promote, states left by earlier
// executions (promotion and decay), shared resources left outside COMMON, allocators reset too early, and
// the faults that remove the device: lists that cannot run, resources released under queued work.
#include "helper/d3d12_transition.h"
#include "testing/d3d/d3d_fixtures.h"

#include <d3d_standin_gpu.h>
#include <gtest/gtest.h>

#include <functional>

namespace corvanta::testing {
namespace {

using helper::transition;

// Every texture in this file is 8x8 R8G8B8A8_UNORM, as texture() and the make_texture calls build
// them.
constexpr UINT side = 8;
constexpr auto common = D3D12_RESOURCE_STATE_COMMON;
constexpr auto copy_dest = D3D12_RESOURCE_STATE_COPY_DEST;
constexpr auto copy_source = D3D12_RESOURCE_STATE_COPY_SOURCE;
constexpr auto render_target = D3D12_RESOURCE_STATE_RENDER_TARGET;
constexpr auto pixel_read = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

using recording = std::function<void(ID3D12GraphicsCommandList*)>;

// A game's own device, queue and lists, with textures made in a chosen state.
class game_device {
public:
    ID3D12Device* device() const { return setup_.device(); }

    // Makes a texture in the default heap in `state`, the state the device then tracks as current.
    // A failed creation is reported as a non-fatal expectation, since ASSERT cannot return a
    // value, and yields an empty pointer.
    com_ptr<ID3D12Resource> texture(D3D12_RESOURCE_STATES state, D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE,
                                    D3D12_HEAP_FLAGS heap_flags = D3D12_HEAP_FLAG_NONE)
    {
        const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                         D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        auto desc = texture_desc_12(side, side, DXGI_FORMAT_R8G8B8A8_UNORM);
        desc.Flags = flags;
        com_ptr<ID3D12Resource> made;
        EXPECT_EQ(device()->CreateCommittedResource(&heap, heap_flags, &desc, state, nullptr, IID_PPV_ARGS(made.put())),
                  S_OK);
        return made;
    }

    // Leaves the list open, so a caller can choose when to Close and when to execute, as the tests
    // below on stale states and allocators need.
    com_ptr<ID3D12GraphicsCommandList> record(const recording& commands)
    {
        auto list = lists_.open();
        commands(list.get());
        return list;
    }

    // Close's result; a list that closes is executed and waited for.
    HRESULT run(const recording& commands)
    {
        auto list = record(commands);
        const HRESULT closed = list->Close();
        // A list that fails Close is never submitted. Its error is the test's whole result.
        if (SUCCEEDED(closed)) {
            execute(list.get());
        }
        return closed;
    }

    // Waiting after each submission makes the next step see every state change, promotion and
    // decay this execution caused.
    void execute(ID3D12GraphicsCommandList* list)
    {
        lists_.submit(list);
        lists_.wait_for_queue();
    }

    d3d12_lists& lists() { return lists_; }
    d3d12_setup& setup() { return setup_; }

private:
    d3d12_setup setup_;
    // Built from `setup_`, which works only because `setup_` is declared first and so is
    // constructed first.
    d3d12_lists lists_{setup_};
};

void barrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
             D3D12_RESOURCE_STATES after)
{
    // One transition barrier per call. The state checks happen at Close, not here.
    const auto made = transition(resource, before, after);
    list->ResourceBarrier(1, &made);
}

TEST(d3d12_rules, a_barrier_must_start_from_the_current_state_and_change_it)
{
    struct barrier_case {
        const char* what;
        D3D12_RESOURCE_STATES created;
        std::vector<std::pair<D3D12_RESOURCE_STATES, D3D12_RESOURCE_STATES>> barriers;
        HRESULT closed;
    };
    // `barriers` run in order within one list, so the device tracks state through them. In "from a
    // state an earlier barrier left", the first barrier moves the texture to COPY_SOURCE, the
    // second still claims COPY_DEST, and Close fails.
    const barrier_case cases[] = {
        {"from the state it was made in", common, {{common, render_target}}, S_OK},
        {"there and back", common, {{common, render_target}, {render_target, common}}, S_OK},
        {"from a state it is not in", common, {{copy_dest, common}}, E_INVALIDARG},
        {"to the state it is in", common, {{common, common}}, E_INVALIDARG},
        {"from a state an earlier barrier left", copy_dest, {{copy_dest, copy_source}, {copy_dest, common}},
         E_INVALIDARG},
        {"from the state it was made in, not COMMON", render_target, {{render_target, common}}, S_OK},
    };
    game_device game;
    // A fresh texture per case keeps one case's states from reaching the next.
    for (const auto& c : cases) {
        auto texture = game.texture(c.created, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) {
            for (const auto& [before, after] : c.barriers) {
                barrier(list, texture.get(), before, after);
            }
        }),
                  c.closed)
            << c.what;
    }
    auto texture = game.texture(common);
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) {
        auto one = transition(texture.get(), common, copy_dest);
        one.Transition.Subresource = 1; // the texture has one subresource
        list->ResourceBarrier(1, &one);
    }),
              E_INVALIDARG)
        << "a subresource past the end";
}

TEST(d3d12_rules, a_copy_needs_its_states_or_a_promotion_from_common)
{
    struct copy_case {
        const char* what;
        D3D12_RESOURCE_STATES destination;
        D3D12_RESOURCE_STATES source;
        HRESULT closed;
    };
    // `destination` and `source` are the states each texture is created in. A copy passes if each
    // is already in its copy state, or is in COMMON and can be promoted. GENERIC_READ passes as a
    // source because it includes COPY_SOURCE.
    const copy_case cases[] = {
        {"both promoted from COMMON", common, common, S_OK},
        {"both already in their copy states", copy_dest, copy_source, S_OK},
        {"a source in a read state that holds copy source", copy_dest, D3D12_RESOURCE_STATE_GENERIC_READ, S_OK},
        {"a destination left as a render target", render_target, common, E_INVALIDARG},
        {"a source left as a render target", common, render_target, E_INVALIDARG},
        {"a destination in a read state", copy_source, common, E_INVALIDARG},
        {"a source in the copy destination state", common, copy_dest, E_INVALIDARG},
    };
    game_device game;
    for (const auto& c : cases) {
        auto destination = game.texture(c.destination, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        auto source = game.texture(c.source, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(destination.get(), source.get()); }),
                  c.closed)
            << c.what;
    }

    // A texture promoted to a read state cannot be written in the same execution without a barrier.
    auto a = game.texture(common);
    auto b = game.texture(common);
    auto c = game.texture(common);
    // Copying from b promotes it to COPY_SOURCE. Writing b next, in the same list and with no
    // barrier, is refused.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) {
        list->CopyResource(a.get(), b.get());
        list->CopyResource(b.get(), c.get());
    }),
              E_INVALIDARG);
}

TEST(d3d12_rules, render_target_use_needs_a_barrier_out_of_common)
{
    game_device game;
    com_ptr<ID3D12DescriptorHeap> heap;
    const D3D12_DESCRIPTOR_HEAP_DESC heap_desc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_EQ(game.device()->CreateDescriptorHeap(&heap_desc, IID_PPV_ARGS(heap.put())), S_OK);
    auto target = game.texture(common, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    game.device()->CreateRenderTargetView(target.get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());
    const FLOAT colour[4] = {0, 0, 0, 1};
    const auto clear = [&](ID3D12GraphicsCommandList* list) {
        list->ClearRenderTargetView(heap->GetCPUDescriptorHandleForHeapStart(), colour, 0, nullptr);
    };
    // Unlike a copy, a clear does not promote a render target out of COMMON.
    EXPECT_EQ(game.run(clear), E_INVALIDARG);
    // The barrier back to COMMON is made so the texture ends where it began.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) {
        barrier(list, target.get(), common, render_target);
        clear(list);
        barrier(list, target.get(), render_target, common);
    }),
              S_OK);
}

TEST(d3d12_rules, promotions_to_reads_decay_after_the_execution_and_a_promoted_copy_destination_stays)
{
    game_device game;
    auto written = game.texture(common);
    auto read = game.texture(common);
    auto other = game.texture(common);
    // After this, `written` has been promoted to COPY_DEST and `read` to COPY_SOURCE.
    ASSERT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(written.get(), read.get()); }), S_OK);

    // `read` is back in COMMON and can now be written; `written` stays a copy destination.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(read.get(), other.get()); }), S_OK);
    // `written` is still COPY_DEST, which cannot serve as a copy source or be promoted to one.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(other.get(), written.get()); }),
              E_INVALIDARG);
    // This barrier is accepted because COPY_DEST is the state the device now tracks for `written`.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { barrier(list, written.get(), copy_dest, common); }),
              S_OK);
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(other.get(), written.get()); }), S_OK);

    // With simultaneous access even a written texture falls back to COMMON.
    auto simultaneous = game.texture(common, D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS);
    auto fresh = game.texture(common);
    ASSERT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(simultaneous.get(), fresh.get()); }),
              S_OK);
    // Reading `simultaneous` right after writing it needs no barrier, because it decayed to
    // COMMON.
    EXPECT_EQ(game.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(fresh.get(), simultaneous.get()); }),
              S_OK);
}

TEST(d3d12_rules, a_list_recorded_against_states_an_earlier_execution_changed_does_not_run)
{
    game_device game;
    const auto kept = make_pattern(side, side, 4, 1);
    auto first = game.setup().make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(side, side, 4, 2));
    auto middle = game.setup().make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(side, side, 4, 3));
    auto last = game.setup().make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, kept);
    // Both close: each was checked against `middle` in COMMON. Once the first has run, `middle` is a copy
    // destination, which the second cannot read without a barrier.
    auto into_middle = game.record([&](ID3D12GraphicsCommandList* list) { list->CopyResource(middle.get(), first.get()); });
    auto from_middle = game.record([&](ID3D12GraphicsCommandList* list) { list->CopyResource(last.get(), middle.get()); });
    ASSERT_EQ(into_middle->Close(), S_OK);
    ASSERT_EQ(from_middle->Close(), S_OK);
    game.execute(into_middle.get());
    game.execute(from_middle.get());
    game.run([&](ID3D12GraphicsCommandList* list) { barrier(list, middle.get(), copy_dest, common); });
    // The second list's copy must not take effect, so `last` still holds its original pattern.
    EXPECT_EQ(game.setup().read_texture(last.get()), kept);
}

TEST(d3d12_rules, a_shared_texture_left_outside_common_is_not_for_another_device)
{
    game_device writer;
    game_device reader;
    // Two game_device objects are two separate devices. The texture's state set by one is what the
    // other device's Close checks against.
    auto shared = writer.texture(common, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_FLAG_SHARED);
    auto picture = writer.setup().make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(side, side, 4, 4));
    HANDLE handle = nullptr;
    ASSERT_EQ(writer.device()->CreateSharedHandle(shared.get(), nullptr, GENERIC_ALL, nullptr, &handle), S_OK);
    com_ptr<ID3D12Resource> opened;
    ASSERT_EQ(reader.device()->OpenSharedHandle(handle, IID_PPV_ARGS(opened.put())), S_OK);
    auto target = reader.texture(common);
    const auto read_it = [&](ID3D12GraphicsCommandList* list) { list->CopyResource(target.get(), opened.get()); };

    // The copy promotes `shared` to COPY_DEST, where it stays after execution.
    ASSERT_EQ(writer.run([&](ID3D12GraphicsCommandList* list) { list->CopyResource(shared.get(), picture.get()); }),
              S_OK);
    EXPECT_EQ(reader.run(read_it), E_INVALIDARG) << "the writer left it a copy destination";
    // Returning `shared` to COMMON is what lets the other device read it.
    ASSERT_EQ(writer.run([&](ID3D12GraphicsCommandList* list) { barrier(list, shared.get(), copy_dest, common); }),
              S_OK);
    EXPECT_EQ(reader.run(read_it), S_OK);
    // Closing the handle here does not affect the resource already opened through it.
    CloseHandle(handle);
}

TEST(d3d12_rules, an_allocator_resets_only_once_its_lists_are_closed_and_their_work_is_done)
{
    game_device game;
    ID3D12CommandAllocator* allocator = game.lists().allocator();
    auto destination = game.texture(common);
    auto source = game.texture(common);
    auto list = game.record([&](ID3D12GraphicsCommandList* recording) {
        recording->CopyResource(destination.get(), source.get());
        barrier(recording, destination.get(), copy_dest, common);
    });
    // The list recorded above is still open on this allocator.
    EXPECT_EQ(allocator->Reset(), E_FAIL) << "a list is still recording with it";
    ASSERT_EQ(list->Close(), S_OK);

    // Holding the queues keeps the submitted list from finishing until they are released.
    corvanta_d3d_hold_queues(true); // a GPU still busy with earlier frames
    game.lists().submit(list.get());
    EXPECT_EQ(allocator->Reset(), E_FAIL) << "its list may still be running";
    corvanta_d3d_hold_queues(false);

    // An empty list still goes through Close, submit and wait. Its wait covers the list submitted
    // above.
    game.run([](ID3D12GraphicsCommandList*) {}); // waits for everything queued before
    EXPECT_EQ(allocator->Reset(), S_OK);
    // With the allocator reset, the same list can record again on it. Nothing is recorded, so it
    // closes at once.
    EXPECT_EQ(list->Reset(allocator, nullptr), S_OK);
    EXPECT_EQ(list->Close(), S_OK);
}

TEST(d3d12_rules, a_list_that_cannot_run_removes_the_device_when_executed)
{
    struct unrunnable_case {
        const char* what;
        bool close;
    };
    const unrunnable_case cases[] = {{"closed after an invalid call", true}, {"still open", false}};
    // Each case gets its own game_device, because the case removes the device it runs on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_device game;
        auto texture = game.texture(common);
        auto list = game.record([&](ID3D12GraphicsCommandList* recording) {
            barrier(recording, texture.get(), copy_dest, common); // not its state
        });
        if (c.close) {
            ASSERT_EQ(list->Close(), E_INVALIDARG);
        }
        // Submitting either the list that failed Close or a list never closed removes the device
        // with DXGI_ERROR_INVALID_CALL.
        game.lists().submit(list.get());
        EXPECT_EQ(game.device()->GetDeviceRemovedReason(), DXGI_ERROR_INVALID_CALL);
        com_ptr<ID3D12Fence> fence;
        // Once removed, the device refuses even unrelated creation with DXGI_ERROR_DEVICE_REMOVED.
        EXPECT_EQ(game.device()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())),
                  DXGI_ERROR_DEVICE_REMOVED);
    }
}

TEST(d3d12_rules, a_resource_released_while_queued_work_uses_it_removes_the_device)
{
    struct release_case {
        const char* what;
        bool release_source; // else the destination
        bool after_the_fence;
        HRESULT reason;
    };
    // `reason` is what GetDeviceRemovedReason must report. Releasing only after the fence is
    // harmless (S_OK), but releasing either resource while the copy is still queued hangs the
    // device.
    const release_case cases[] = {
        {"the source, once a fence shows the copy done", true, true, S_OK},
        {"the source, while the copy waits for the GPU", true, false, DXGI_ERROR_DEVICE_HUNG},
        {"the destination, while the copy waits for the GPU", false, false, DXGI_ERROR_DEVICE_HUNG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_device game;
        auto destination = game.texture(common);
        auto source = game.texture(common);
        auto list = game.record([&](ID3D12GraphicsCommandList* recording) {
            recording->CopyResource(destination.get(), source.get());
            barrier(recording, destination.get(), copy_dest, common);
        });
        ASSERT_EQ(list->Close(), S_OK);

        corvanta_d3d_hold_queues(true); // a GPU still busy with earlier frames
        game.lists().submit(list.get());
        // Here the copy is let run and waited for before the release, so the fence has passed.
        if (c.after_the_fence) {
            corvanta_d3d_hold_queues(false);
            game.lists().wait_for_queue();
        }
        (c.release_source ? source : destination).reset();
        // Lets the queue run. In the two later cases, one of the copy's resources is already gone.
        corvanta_d3d_hold_queues(false);
        game.lists().wait_for_queue();
        EXPECT_EQ(game.device()->GetDeviceRemovedReason(), c.reason);
    }
}

} // namespace
} // namespace corvanta::testing
