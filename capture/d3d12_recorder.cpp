#include "capture/d3d12_recorder.h"

#include "capture/game_adapter.h"
#include "capture/shared_mem_manager.h"
#include "capture/shared_texture_format.h"
#include "core/singleton.h"
#include "core/utilities.h"

namespace corvanta::crash_video {
namespace {

// Whether the shared texture is the one create_shared_texture makes for this back buffer.
bool same_layout(const D3D12_RESOURCE_DESC& back_buffer, const D3D12_RESOURCE_DESC& shared)
{
    return back_buffer.Width == shared.Width && back_buffer.Height == shared.Height &&
           shared_texture_format(back_buffer.Format) == shared.Format && back_buffer.MipLevels == shared.MipLevels &&
           back_buffer.DepthOrArraySize == shared.DepthOrArraySize &&
           back_buffer.SampleDesc.Count == shared.SampleDesc.Count &&
           back_buffer.SampleDesc.Quality == shared.SampleDesc.Quality;
}

} // namespace

std::string make_d3d12_texture_name(const std::string& block_name)
{
    return std::string(d3d12_texture_name_prefix) + "-" + block_name + "-" + make_guid_string(false);
}

d3d12_recorder::~recorder()
{
    // A copy whose wait failed may still write the texture and run the list.
    wait_for_gpu();
    if (fence_event_) {
        CloseHandle(fence_event_);
    }
    // Without this the name would stay taken until the game exits.
    release_shared_texture();
}

void d3d12_recorder::init(ID3D12Resource* back_buffer)
{
    if (!back_buffer) {
        throw error::exception("Unable to initiate crash video recorder invalid or null texture given");
    }
    shared_memory_ = singleton<shared_mem::windows_impl>::get();
    if (!shared_memory_) {
        throw error::exception("Failed to get shared memory manager");
    }
    throw_if_failed(wait_for_gpu(), "");
    create_recording_objects(back_buffer);
}

void d3d12_recorder::create_recording_objects(ID3D12Resource* back_buffer)
{
    // A device of its own may run on another adapter: the helper must learn it before the new name.
    com_ptr<ID3D12Device> device;
    throw_if_failed(back_buffer->GetDevice(IID_PPV_ARGS(device.put())), "");
    publish_adapter(*shared_memory_, adapter_of(device.get()));
    create_shared_texture(back_buffer);
    try {
        create_copy_objects(back_buffer);
    } catch (const error::exception&) {
        // A texture without its queue, list or fence would count as valid, and the next frame would copy
        // through the missing objects.
        shared_memory_->clear_texture_handle();
        release_shared_texture();
        throw;
    }
}

void d3d12_recorder::create_copy_objects(ID3D12Resource* back_buffer)
{
    com_ptr<ID3D12Device> device;
    throw_if_failed(back_buffer->GetDevice(IID_PPV_ARGS(device.put())), "");
    throw_if_failed(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                   IID_PPV_ARGS(command_allocator_.put())),
                    "Failed to create DX12 Command Allocator, ");
    throw_if_failed(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, command_allocator_.get(), nullptr,
                                              IID_PPV_ARGS(command_list_.put())),
                    "Failed to create DX12 Command List, ");
    throw_if_failed(command_list_->Close(), "");
    const D3D12_COMMAND_QUEUE_DESC queue_desc{};
    throw_if_failed(device->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(command_queue_.put())),
                    "Failed to create DX12 Command Queue, ");
    throw_if_failed(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence_.put())), "");
    next_fence_value_ = 1;

    if (fence_event_) {
        CloseHandle(fence_event_);
    }
    fence_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!fence_event_) {
        throw_if_failed(HRESULT_FROM_WIN32(GetLastError()), "");
    }
}

// The block stops naming a texture while its name is rewritten, and publishes the new one only once
// the name is whole; the old texture and its named handle go only after that, so a name in the block
// always opens. After a failure nothing old is left and the recorder is not valid. The previous
// copy, the last work that used the old texture, finished within its own call.
void d3d12_recorder::create_shared_texture(ID3D12Resource* back_buffer)
{
    com_ptr<ID3D12Resource> texture;
    HANDLE handle = nullptr;
    std::string name;
    try {
        com_ptr<ID3D12Device> device;
        throw_if_failed(back_buffer->GetDevice(IID_PPV_ARGS(device.put())), "");
        auto desc = back_buffer->GetDesc();
        desc.Format = shared_texture_format(desc.Format);
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        // The back buffer's alignment is where its own heap placed it; a committed texture lets the
        // runtime choose.
        desc.Alignment = 0;
        desc.Flags = D3D12_RESOURCE_FLAG_NONE;
        const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                         D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        throw_if_failed(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc,
                                                        D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                        IID_PPV_ARGS(texture.put())),
                        "Failed to create staging texture, ");
        name = make_d3d12_texture_name(shared_memory_->name());
        const auto wide_name = utf8_to_wide(name);
        throw_if_failed(device->CreateSharedHandle(texture.get(), nullptr, GENERIC_ALL, wide_name.c_str(), &handle),
                        "");
    } catch (const error::exception&) {
        shared_memory_->clear_texture_handle();
        release_shared_texture();
        throw;
    }
    shared_memory_->clear_texture_handle();
    shared_memory_->set_d3d12_texture_name(name);
    release_shared_texture();
    shared_texture_ = std::move(texture);
    shared_handle_ = handle;
    shared_memory_->set_texture_handle(shared_handle());
}

void d3d12_recorder::release_shared_texture()
{
    shared_texture_.reset();
    if (shared_handle_) {
        CloseHandle(shared_handle_);
        shared_handle_ = nullptr;
    }
}

HRESULT d3d12_recorder::wait_for_gpu()
{
    const auto submitted = next_fence_value_ - 1;
    if (!fence_ || submitted == 0 || fence_->GetCompletedValue() >= submitted) {
        return S_OK;
    }
    if (const HRESULT armed = fence_->SetEventOnCompletion(submitted, fence_event_); FAILED(armed)) {
        return armed;
    }
    WaitForSingleObject(fence_event_, INFINITE);
    return S_OK;
}

bool d3d12_recorder::made_on_device_of(ID3D12Resource* back_buffer)
{
    com_ptr<ID3D12Device> game_device;
    com_ptr<ID3D12Device> texture_device;
    return SUCCEEDED(back_buffer->GetDevice(IID_PPV_ARGS(game_device.put()))) &&
           SUCCEEDED(shared_texture_->GetDevice(IID_PPV_ARGS(texture_device.put()))) &&
           game_device.get() == texture_device.get();
}

// The call returns only once its copy has finished: queued work keeps no resource alive, so a game that
// releases or resizes its buffers after waiting for its own queue would otherwise free the back buffer
// under the copy (a GPU page fault, the device removed). Holding a reference instead would make the
// game's ResizeBuffers fail. The wait is for this copy's fence value alone.
error::code d3d12_recorder::copy_back_buffer(ID3D12Resource* back_buffer)
{
    if (!is_valid()) {
        return error::code::recorder_not_ready;
    }
    try {
        // A game that made its device again hands in back buffers that only its new device can copy.
        if (!made_on_device_of(back_buffer)) {
            create_recording_objects(back_buffer);
        } else if (!same_layout(back_buffer->GetDesc(), shared_texture_->GetDesc())) {
            create_shared_texture(back_buffer);
        }
        throw_if_failed(command_allocator_->Reset(), "");
        throw_if_failed(command_list_->Reset(command_allocator_.get(), nullptr), "");
        // Both start in COMMON and are promoted by the copy; the back buffer falls back to COMMON by
        // itself, the shared texture only by a barrier. The helper's device reads it consistently only
        // in COMMON.
        command_list_->CopyResource(shared_texture_.get(), back_buffer);
        D3D12_RESOURCE_BARRIER to_common{};
        to_common.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        to_common.Transition = {shared_texture_.get(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COMMON};
        command_list_->ResourceBarrier(1, &to_common);
        throw_if_failed(command_list_->Close(), "");
        ID3D12CommandList* lists[] = {command_list_.get()};
        command_queue_->ExecuteCommandLists(1, lists);
        throw_if_failed(command_queue_->Signal(fence_.get(), next_fence_value_), "");
        ++next_fence_value_;
        throw_if_failed(wait_for_gpu(), "");
    } catch (const error::exception&) {
        return error::code::recorder_texture_failed;
    }
    return error::code::ok;
}

void d3d12_recorder::stop()
{
    // A texture that a copy whose wait failed may still write is not released under it.
    wait_for_gpu();
    release_shared_texture();
}

} // namespace corvanta::crash_video
