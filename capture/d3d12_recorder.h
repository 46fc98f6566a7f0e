// Copies a Direct3D 12 back buffer, on a queue of its own, into a committed texture that the helper
// opens by the name of its shared handle. Each copy has finished when the call that queued it returns.
#pragma once

#include "capture/recorder.h"
#include "platform/com_ptr.h"

#include <cstdint>
#include <memory>
#include <string>

#include <d3d12.h>

namespace corvanta::shared_mem {
class windows_impl;
}

namespace corvanta::crash_video {

inline constexpr const char* d3d12_texture_name_prefix = "d3d12";

template <>
class recorder<d3d12_impl, ID3D12Device*, ID3D12Resource*, void*> {
public:
    recorder() = default;
    ~recorder();
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;

    // Makes the shared texture, the command objects, the fence and its event; raises error::exception.
    void init(ID3D12Resource* back_buffer);
    bool is_valid() const { return shared_texture_ && shared_handle_; }
    std::uint64_t shared_handle() const { return reinterpret_cast<std::uintptr_t>(shared_handle_); }
    // Queues the copy and waits for it: 0, 4 when not valid, 47 when any step failed.
    error::code copy_back_buffer(ID3D12Resource* back_buffer);
    // Releases the shared texture once the last copy into it has finished.
    void stop();

private:
    // The shared texture and the copy objects on the back buffer's device; nothing when either fails.
    void create_recording_objects(ID3D12Resource* back_buffer);
    // Makes the texture and its name and publishes them in the block.
    void create_shared_texture(ID3D12Resource* back_buffer);
    // The allocator, list, queue, fence and event.
    void create_copy_objects(ID3D12Resource* back_buffer);
    void release_shared_texture();
    // Until the fence shows the last queued copy done; S_OK at once when none is queued.
    HRESULT wait_for_gpu();
    bool made_on_device_of(ID3D12Resource* back_buffer);

    std::shared_ptr<shared_mem::windows_impl> shared_memory_;
    HANDLE shared_handle_ = nullptr;
    HANDLE fence_event_ = nullptr;
    std::uint64_t next_fence_value_ = 0;
    com_ptr<ID3D12Fence> fence_;
    com_ptr<ID3D12Resource> shared_texture_;
    com_ptr<ID3D12GraphicsCommandList> command_list_;
    com_ptr<ID3D12CommandAllocator> command_allocator_;
    com_ptr<ID3D12CommandQueue> command_queue_;
};

using d3d12_recorder = recorder<d3d12_impl, ID3D12Device*, ID3D12Resource*, void*>;

// "d3d12-" + block name + "-" + 32 hex digits of a fresh GUID.
std::string make_d3d12_texture_name(const std::string& block_name);

} // namespace corvanta::crash_video
