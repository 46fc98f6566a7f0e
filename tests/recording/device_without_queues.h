// A Direct3D 12 game device that cannot make command queues, and a back buffer that names it as its
// device. Handing the recorder such a back buffer makes its set-up fail after the shared texture exists.
// Both objects live on the test's stack: their reference counts are kept only so that callers balance.
#pragma once

#include <d3d12.h>

namespace corvanta::testing {

// Compares a requested interface id with the one corvanta_d3d::interface_id gives for Interface.
template <class Interface>
bool answers_as(REFIID riid)
{
    return riid == corvanta_d3d::interface_id<Interface>::value;
}

// Wraps a real device and passes each shown call other than QueryInterface, AddRef, Release and
// CreateCommandQueue on to it, so every object it makes belongs to the real device.
class device_without_queues final : public ID3D12Device {
public:
    // Takes no reference on the real device; the caller keeps it alive for the wrapper's lifetime.
    explicit device_without_queues(ID3D12Device* real) : real_(real) {}

    // Answers with the wrapper itself and never asks the real device, so any other interface, a
    // later device version among them, gets E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (answers_as<IUnknown>(riid) || answers_as<ID3D12Object>(riid) || answers_as<ID3D12Device>(riid)) {
            *object = static_cast<ID3D12Device*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 and nothing is deleted when it reaches zero; stack lifetime alone
    // decides when the object ends.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }

    // The one refused call: it clears the out pointer and returns E_OUTOFMEMORY, whatever the
    // description.
    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC*, REFIID, void** queue) override
    {
        *queue = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) override
    {
        return real_->CreateCommandAllocator(type, riid, allocator);
    }
    HRESULT CreateCommandList(UINT node_mask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                              ID3D12PipelineState* initial_state, REFIID riid, void** list) override
    {
        return real_->CreateCommandList(node_mask, type, allocator, initial_state, riid, list);
    }
    // Forwarded, so the committed texture and its shared handle still come into being before the
    // queue fails.
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heap_flags,
                                    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial_state,
                                    const D3D12_CLEAR_VALUE* clear_value, REFIID riid, void** resource) override
    {
        return real_->CreateCommittedResource(heap, heap_flags, desc, initial_state, clear_value, riid, resource);
    }
    HRESULT CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence) override
    {
        return real_->CreateFence(initial_value, flags, riid, fence);
    }
    HRESULT CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes, DWORD access,
                               LPCWSTR name, HANDLE* handle) override
    {
        return real_->CreateSharedHandle(object, attributes, access, name, handle);
    }
    HRESULT OpenSharedHandle(HANDLE handle, REFIID riid, void** object) override
    {
        return real_->OpenSharedHandle(handle, riid, object);
    }
    HRESULT OpenSharedHandleByName(LPCWSTR name, DWORD access, HANDLE* handle) override
    {
        return real_->OpenSharedHandleByName(name, access, handle);
    }
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT data_size) override
    {
        return real_->CheckFeatureSupport(feature, data, data_size);
    }
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap) override
    {
        return real_->CreateDescriptorHeap(desc, riid, heap);
    }
    HRESULT CreateRootSignature(UINT node_mask, const void* blob, SIZE_T blob_size, REFIID riid,
                                void** root_signature) override
    {
        return real_->CreateRootSignature(node_mask, blob, blob_size, riid, root_signature);
    }
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                        void** pipeline_state) override
    {
        return real_->CreateGraphicsPipelineState(desc, riid, pipeline_state);
    }
    void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE destination) override
    {
        real_->CreateRenderTargetView(resource, desc, destination);
    }
    void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination) override
    {
        real_->CreateShaderResourceView(resource, desc, destination);
    }
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first_subresource, UINT subresource_count,
                               UINT64 base_offset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* row_counts,
                               UINT64* row_sizes, UINT64* total_bytes) override
    {
        real_->GetCopyableFootprints(desc, first_subresource, subresource_count, base_offset, layouts, row_counts,
                                     row_sizes, total_bytes);
    }
    HRESULT GetDeviceRemovedReason() override { return real_->GetDeviceRemovedReason(); }
    // Forwarded, so the adapter the recorder reads is the real device's.
    LUID GetAdapterLuid() override { return real_->GetAdapterLuid(); }

private:
    ID3D12Device* real_;
    ULONG references_ = 1;
};

// Wraps a real resource and reports a chosen device from GetDevice; the other shown calls go to
// the real resource.
class back_buffer_on_device final : public ID3D12Resource {
public:
    back_buffer_on_device(ID3D12Resource* real, ID3D12Device* device) : real_(real), device_(device) {}

    // Returns the wrapper, not the real resource, so a caller that queries it keeps reaching the
    // substituted device.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (answers_as<IUnknown>(riid) || answers_as<ID3D12Resource>(riid)) {
            *object = static_cast<ID3D12Resource*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }

    // Whatever device interface is asked for is answered by the substituted device's
    // QueryInterface.
    HRESULT GetDevice(REFIID riid, void** device) override { return device_->QueryInterface(riid, device); }
    HRESULT Map(UINT subresource, const D3D12_RANGE* read_range, void** data) override
    {
        return real_->Map(subresource, read_range, data);
    }
    void Unmap(UINT subresource, const D3D12_RANGE* written_range) override { real_->Unmap(subresource, written_range); }
    D3D12_RESOURCE_DESC GetDesc() override { return real_->GetDesc(); }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() override { return real_->GetGPUVirtualAddress(); }
    HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) override
    {
        return real_->GetHeapProperties(properties, flags);
    }

private:
    // Neither pointer is owned or reference counted by the wrapper.
    ID3D12Resource* real_;
    ID3D12Device* device_;
    ULONG references_ = 1;
};

} // namespace corvanta::testing
