// Linux stand-in of the Direct3D 12 interfaces the kit calls. Resources live in CPU memory; each command
// queue runs its command lists and fence signals on a thread of its own, strictly in submission order. A
// draw runs the C++ twins of the pipeline state's shaders (d3dcompiler.h); descriptor tables are read when
// the queue runs the draw, render-target descriptors when the command is recorded, as on a GPU.
#pragma once

#include "d3d12_descriptions.h"
#include "d3dcommon.h"
#include "dxgi1_4.h"

#pragma GCC visibility push(default)

enum D3D12_COMMAND_LIST_TYPE {
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3,
};

enum D3D12_COMMAND_QUEUE_PRIORITY {
    D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0,
};

enum D3D12_COMMAND_QUEUE_FLAGS {
    D3D12_COMMAND_QUEUE_FLAG_NONE = 0,
};

struct D3D12_COMMAND_QUEUE_DESC {
    D3D12_COMMAND_LIST_TYPE Type;
    INT Priority;
    D3D12_COMMAND_QUEUE_FLAGS Flags;
    UINT NodeMask;
};

enum D3D12_FENCE_FLAGS {
    D3D12_FENCE_FLAG_NONE = 0,
};

enum D3D12_HEAP_TYPE {
    D3D12_HEAP_TYPE_DEFAULT = 1,
    D3D12_HEAP_TYPE_UPLOAD = 2,
    D3D12_HEAP_TYPE_READBACK = 3,
};

enum D3D12_CPU_PAGE_PROPERTY {
    D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0,
};

enum D3D12_MEMORY_POOL {
    D3D12_MEMORY_POOL_UNKNOWN = 0,
};

struct D3D12_HEAP_PROPERTIES {
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
};

enum D3D12_HEAP_FLAGS {
    D3D12_HEAP_FLAG_NONE = 0,
    D3D12_HEAP_FLAG_SHARED = 0x1,
};

enum D3D12_RESOURCE_DIMENSION {
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

enum D3D12_TEXTURE_LAYOUT {
    D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
    D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1,
};

enum D3D12_RESOURCE_FLAGS {
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
    D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS = 0x20,
};

struct D3D12_RESOURCE_DESC {
    D3D12_RESOURCE_DIMENSION Dimension;
    UINT64 Alignment;
    UINT64 Width;
    UINT Height;
    UINT16 DepthOrArraySize;
    UINT16 MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
};

struct D3D12_CLEAR_VALUE {
    DXGI_FORMAT Format;
    FLOAT Color[4];
};

struct D3D12_RANGE {
    SIZE_T Begin;
    SIZE_T End;
};

struct D3D12_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct D3D12_SUBRESOURCE_FOOTPRINT {
    DXGI_FORMAT Format;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT RowPitch;
};

struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT {
    UINT64 Offset;
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
};

enum D3D12_TEXTURE_COPY_TYPE {
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
};

struct ID3D12Resource;

struct D3D12_TEXTURE_COPY_LOCATION {
    ID3D12Resource* pResource;
    D3D12_TEXTURE_COPY_TYPE Type;
    union {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
        UINT SubresourceIndex;
    };
};

constexpr UINT D3D12_TEXTURE_DATA_PITCH_ALIGNMENT = 256;
constexpr UINT D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT = 512;

struct ID3D12Object : IUnknown {};

struct ID3D12DeviceChild : ID3D12Object {
    virtual HRESULT GetDevice(REFIID riid, void** device) = 0;
};

struct ID3D12Pageable : ID3D12DeviceChild {};

struct ID3D12Resource : ID3D12Pageable {
    // Only buffers in upload and readback heaps can be mapped.
    virtual HRESULT Map(UINT subresource, const D3D12_RANGE* read_range, void** data) = 0;
    virtual void Unmap(UINT subresource, const D3D12_RANGE* written_range) = 0;
    virtual D3D12_RESOURCE_DESC GetDesc() = 0;
    // Buffers only; 0 for a texture.
    virtual D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() = 0;
    virtual HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) = 0;
};

struct ID3D12RootSignature : ID3D12DeviceChild {};

struct ID3D12DescriptorHeap : ID3D12Pageable {
    virtual D3D12_DESCRIPTOR_HEAP_DESC GetDesc() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() = 0;
    // Only for shader-visible heaps; null otherwise.
    virtual D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() = 0;
};

struct ID3D12CommandAllocator : ID3D12Pageable {
    // The caller makes sure the queue has finished every list recorded on it, as with the real runtime.
    virtual HRESULT Reset() = 0;
};

struct ID3D12Fence : ID3D12Pageable {
    virtual UINT64 GetCompletedValue() = 0;
    // A null event blocks until the value is reached.
    virtual HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) = 0;
    virtual HRESULT Signal(UINT64 value) = 0;
};

struct ID3D12PipelineState : ID3D12Pageable {};

struct ID3D12CommandList : ID3D12DeviceChild {
    virtual D3D12_COMMAND_LIST_TYPE GetType() = 0;
};

struct ID3D12GraphicsCommandList : ID3D12CommandList {
    // E_INVALIDARG when an invalid command was recorded (for example a copy between incompatible
    // resources); such a list cannot be executed.
    virtual HRESULT Close() = 0;
    virtual HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state) = 0;
    virtual void CopyResource(ID3D12Resource* destination, ID3D12Resource* source) = 0;
    virtual void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                                   const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* source_box) = 0;
    virtual void ResolveSubresource(ID3D12Resource* destination, UINT destination_subresource,
                                    ID3D12Resource* source, UINT source_subresource, DXGI_FORMAT format) = 0;
    virtual void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) = 0;

    // Draw state, which a Reset clears. The vertex shader's b0 comes from a root-constants parameter,
    // the pixel shader's t0 from a descriptor table, its s0 from a static sampler.
    virtual void SetGraphicsRootSignature(ID3D12RootSignature* root_signature) = 0;
    virtual void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) = 0;
    virtual void SetGraphicsRoot32BitConstants(UINT parameter, UINT count, const void* values, UINT offset) = 0;
    virtual void SetGraphicsRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table) = 0;
    virtual void RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D12_RECT* rects) = 0;
    virtual void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL single_range,
                                    const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil) = 0;
    virtual void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const FLOAT colour[4], UINT rect_count,
                                       const D3D12_RECT* rects) = 0;
    virtual void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void IASetVertexBuffers(UINT start_slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) = 0;
    virtual void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT start_instance) = 0;
};

struct ID3D12CommandQueue : ID3D12Pageable {
    virtual void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) = 0;
    virtual HRESULT Signal(ID3D12Fence* fence, UINT64 value) = 0;
};

struct ID3D12Device : ID3D12Object {
    virtual HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue) = 0;
    virtual HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) = 0;
    virtual HRESULT CreateCommandList(UINT node_mask, D3D12_COMMAND_LIST_TYPE type,
                                      ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state,
                                      REFIID riid, void** list) = 0;
    virtual HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heap_flags,
                                            const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial_state,
                                            const D3D12_CLEAR_VALUE* clear_value, REFIID riid,
                                            void** resource) = 0;
    virtual HRESULT CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence) = 0;
    // A kernel handle to a resource made in a shared heap. With a name, any process can open the
    // resource by that name while this handle (or a handle opened by the name) stays open.
    virtual HRESULT CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes,
                                       DWORD access, LPCWSTR name, HANDLE* handle) = 0;
    virtual HRESULT OpenSharedHandle(HANDLE handle, REFIID riid, void** object) = 0;
    virtual HRESULT OpenSharedHandleByName(LPCWSTR name, DWORD access, HANDLE* handle) = 0;
    virtual HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT data_size) = 0;
    virtual HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap) = 0;
    // From the blob of D3D12SerializeRootSignature.
    virtual HRESULT CreateRootSignature(UINT node_mask, const void* blob, SIZE_T blob_size, REFIID riid,
                                        void** root_signature) = 0;
    virtual HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                                void** pipeline_state) = 0;
    virtual void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    virtual void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    virtual void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first_subresource,
                                       UINT subresource_count, UINT64 base_offset,
                                       D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* row_counts,
                                       UINT64* row_sizes, UINT64* total_bytes) = 0;
    // S_OK while the device works; once it is removed, why. A removed device makes no more queues,
    // allocators, lists, committed resources or fences (DXGI_ERROR_DEVICE_REMOVED).
    virtual HRESULT GetDeviceRemovedReason() = 0;
    // The LUID of the adapter the device was made on.
    virtual LUID GetAdapterLuid() = 0;
};

CORVANTA_D3D_INTERFACE_ID(ID3D12Object, 0x96da4621, 0xf93c, 0x48d4, 0x88, 0xa9, 0x02, 0x7a, 0x2c, 0xad, 0x0e, 0x42)
CORVANTA_D3D_INTERFACE_ID(ID3D12DeviceChild, 0xfc4f5168, 0x5b37, 0x43d5, 0xaf, 0x9a, 0x46, 0xaa, 0x8a, 0x70, 0x4f, 0xa4)
CORVANTA_D3D_INTERFACE_ID(ID3D12Pageable, 0x32ea6368, 0x216f, 0x471e, 0xaa, 0x14, 0x0d, 0xb7, 0x27, 0xc9, 0xd2, 0x5a)
CORVANTA_D3D_INTERFACE_ID(ID3D12Resource, 0xd0f29c6d, 0xbd06, 0x425b, 0x8e, 0xce, 0x29, 0x13, 0x6c, 0x77, 0xa4, 0xd5)
CORVANTA_D3D_INTERFACE_ID(ID3D12RootSignature, 0x7782cd38, 0x2081, 0x4100, 0x92, 0x5a, 0x88, 0x40, 0xb2, 0x12, 0x3e, 0x4c)
CORVANTA_D3D_INTERFACE_ID(ID3D12DescriptorHeap, 0x7b6c1f95, 0xeae4, 0x4c91, 0xbb, 0xa6, 0x15, 0x31, 0x7a, 0x9c, 0x99, 0xaa)
CORVANTA_D3D_INTERFACE_ID(ID3D12CommandAllocator, 0x80d1395d, 0x02ed, 0x45fb, 0xb1, 0xd1, 0x99, 0xdf, 0x50, 0x0d, 0x0f, 0x6c)
CORVANTA_D3D_INTERFACE_ID(ID3D12Fence, 0x2f55e9cc, 0xa105, 0x401c, 0xba, 0x74, 0x15, 0x28, 0x47, 0x64, 0x0c, 0xa6)
CORVANTA_D3D_INTERFACE_ID(ID3D12PipelineState, 0x23f11b1b, 0x72b8, 0x43a1, 0xbf, 0x86, 0xf3, 0xe9, 0x8b, 0xd5, 0x1f, 0x42)
CORVANTA_D3D_INTERFACE_ID(ID3D12CommandList, 0xd6651d37, 0x5e9f, 0x4ccb, 0x92, 0x92, 0x0f, 0xbc, 0x20, 0x76, 0x28, 0xcf)
CORVANTA_D3D_INTERFACE_ID(ID3D12GraphicsCommandList, 0x3dc86d85, 0x7b7e, 0x4ecd, 0x9a, 0xe1, 0x1c, 0xab, 0xe2, 0x68, 0xdf, 0xa2)
CORVANTA_D3D_INTERFACE_ID(ID3D12CommandQueue, 0x19854ad5, 0x803b, 0x455c, 0xa9, 0x14, 0x93, 0x07, 0xc6, 0x92, 0xe6, 0x90)
CORVANTA_D3D_INTERFACE_ID(ID3D12Device, 0x9d968878, 0xef23, 0x4319, 0x9d, 0x97, 0xbc, 0xad, 0x41, 0x58, 0x57, 0x57)

// Without an adapter the device is made on adapter 0.
extern "C" HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimum_level, REFIID riid, void** device);

// Version 1.0 only. The error blob, when asked for, holds the reason a description is refused.
extern "C" HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version,
                                               ID3DBlob** blob, ID3DBlob** error_blob);

#pragma GCC visibility pop
