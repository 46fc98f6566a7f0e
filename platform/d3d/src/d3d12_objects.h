// Direct3D 12 device, resources and fence of the stand-in; the command objects are in d3d12_commands.h.
#pragma once

#include "com_object.h"
#include "d3d12_states.h"
#include "kernel_handles.h"
#include "resource_memory.h"
#include "shared_segment.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <d3d12.h>

namespace corvanta_d3d {

class d3d12_device final : public com_object<ID3D12Device> {
public:
    explicit d3d12_device(LUID adapter) : adapter_(adapter) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue) override;
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) override;
    HRESULT CreateCommandList(UINT node_mask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                              ID3D12PipelineState* initial_state, REFIID riid, void** list) override;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heap_flags,
                                    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial_state,
                                    const D3D12_CLEAR_VALUE* clear_value, REFIID riid, void** resource) override;
    HRESULT CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence) override;
    HRESULT CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes, DWORD access,
                               LPCWSTR name, HANDLE* handle) override;
    HRESULT OpenSharedHandle(HANDLE handle, REFIID riid, void** object) override;
    HRESULT OpenSharedHandleByName(LPCWSTR name, DWORD access, HANDLE* handle) override;
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT data_size) override;
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap) override;
    HRESULT CreateRootSignature(UINT node_mask, const void* blob, SIZE_T blob_size, REFIID riid,
                                void** root_signature) override;
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                        void** pipeline_state) override;
    void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first_subresource, UINT subresource_count,
                               UINT64 base_offset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* row_counts,
                               UINT64* row_sizes, UINT64* total_bytes) override;
    LUID GetAdapterLuid() override { return adapter_; }

    HRESULT GetDeviceRemovedReason() override { return removed_reason_.load(); }

    LUID adapter() const { return adapter_; }
    // What a GPU fault or a misuse the runtime cannot survive does: the device stops working for good.
    void remove(HRESULT reason);
    bool removed() const { return removed_reason_.load() != S_OK; }

private:
    LUID adapter_;
    std::atomic<HRESULT> removed_reason_{S_OK};
};

// Base of every device child: keeps its device alive and answers GetDevice.
template <class Interface>
class d3d12_child : public com_object<Interface> {
public:
    HRESULT GetDevice(REFIID riid, void** device) override { return hand_out(device_, riid, device); }
    d3d12_device& device() const { return *device_; }

protected:
    explicit d3d12_child(com_ptr<d3d12_device> device) : device_(std::move(device)) {}

private:
    com_ptr<d3d12_device> device_;
};

class d3d12_resource final : public d3d12_child<ID3D12Resource> {
public:
    // A buffer's memory becomes reachable by its GPU virtual address while the resource lives.
    // A resource opened from a shared handle starts in COMMON: states belong to each resource object,
    // as each device keeps its own.
    d3d12_resource(com_ptr<d3d12_device> device, const D3D12_RESOURCE_DESC& desc, D3D12_HEAP_TYPE heap,
                   D3D12_HEAP_FLAGS heap_flags, std::shared_ptr<resource_memory> memory,
                   D3D12_RESOURCE_STATES initial_state);
    ~d3d12_resource() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT Map(UINT subresource, const D3D12_RANGE* read_range, void** data) override;
    void Unmap(UINT, const D3D12_RANGE*) override {}
    D3D12_RESOURCE_DESC GetDesc() override { return desc_; }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() override;
    HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) override;

    resource_memory& memory() const { return *memory_; }
    const std::shared_ptr<resource_memory>& shared_memory() const { return memory_; }
    const std::shared_ptr<resource_states>& states() const { return states_; }

private:
    D3D12_RESOURCE_DESC desc_;
    D3D12_HEAP_TYPE heap_;
    D3D12_HEAP_FLAGS heap_flags_;
    std::shared_ptr<resource_memory> memory_;
    std::shared_ptr<resource_states> states_;
};

class d3d12_fence final : public d3d12_child<ID3D12Fence> {
public:
    d3d12_fence(com_ptr<d3d12_device> device, UINT64 initial_value)
        : d3d12_child(std::move(device)), completed_(initial_value)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    UINT64 GetCompletedValue() override;
    HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) override;
    HRESULT Signal(UINT64 value) override;

    // Sets the completed value and wakes whatever waits for a value up to it.
    void complete(UINT64 value);

private:
    struct waiter {
        UINT64 value;
        HANDLE event;
    };

    std::mutex mutex_;
    std::condition_variable reached_;
    UINT64 completed_;
    std::vector<waiter> waiters_;
};

// What a Direct3D 12 shared handle holds: the resource's memory (kept alive while the handle is open)
// and, for the handle that named it, the name.
class shared_resource_handle final : public kernel_object {
public:
    shared_resource_handle(std::shared_ptr<resource_memory> memory, std::unique_ptr<shared_name> name)
        : memory_(std::move(memory)), name_(std::move(name))
    {
    }

    const std::shared_ptr<resource_memory>& memory() const { return memory_; }

private:
    std::shared_ptr<resource_memory> memory_;
    std::unique_ptr<shared_name> name_;
};

d3d12_resource* resource_of(ID3D12Resource* resource);

} // namespace corvanta_d3d
