// Direct3D 12 command allocators, command lists and queues of the stand-in. A list records commands
// into memory of its allocator; a queue runs what it is given on its own thread, in submission order.
#pragma once

#include "d3d12_objects.h"
#include "d3d12_pipeline.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace corvanta_d3d {

// Commands hold the memory they use, never the resource objects: queued work keeps no resource alive,
// as on a GPU (see d3d12_resource's destructor).
struct copy_resource_command {
    std::shared_ptr<resource_memory> destination;
    std::shared_ptr<resource_memory> source;
};

// Views are resolved and checked when the command is recorded. `to` and `from` are the first depth
// slice of each side.
struct copy_region_command {
    std::shared_ptr<resource_memory> destination;
    std::shared_ptr<resource_memory> source;
    texel_view to;
    texel_view from;
    std::size_t to_slice_pitch;
    std::size_t from_slice_pitch;
    UINT x;
    UINT y;
    UINT z;
    UINT source_x;
    UINT source_y;
    UINT source_z;
    UINT width;
    UINT height;
    UINT depth;
};

struct resolve_command {
    std::shared_ptr<resource_memory> destination;
    std::shared_ptr<resource_memory> source;
    UINT destination_subresource;
    UINT source_subresource;
    DXGI_FORMAT format;
};

struct clear_command {
    std::shared_ptr<resource_memory> target;
    DXGI_FORMAT format;
    float4 colour;
    std::vector<pixel_rect> rects;
};

// Everything but the texture is settled when the draw is recorded; the texture's descriptor is read
// when the queue runs it.
struct draw_command {
    com_ptr<d3d12_pipeline_state> pipeline;
    draw_call call;
    std::shared_ptr<resource_memory> target;
    std::shared_ptr<resource_memory> vertices;
    std::shared_ptr<descriptor_table> texture_table;
    std::size_t texture_index = 0;
};

using command = std::variant<copy_resource_command, copy_region_command, resolve_command, clear_command, draw_command>;

// Runs a draw or clear on the queue's thread.
void carry_out_draw(const draw_command& recorded);
void carry_out_clear(const clear_command& recorded);
void carry_out_resolve(const resolve_command& recorded);

struct command_batch {
    std::vector<command> commands;
    // The resources the commands touch, vertex buffers found by their address among them.
    std::vector<std::shared_ptr<resource_states>> users;
    std::atomic<int> in_flight{0}; // executions handed to a queue and not yet run
};

class d3d12_allocator final : public d3d12_child<ID3D12CommandAllocator> {
public:
    d3d12_allocator(com_ptr<d3d12_device> device, D3D12_COMMAND_LIST_TYPE type)
        : d3d12_child(std::move(device)), type_(type)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT Reset() override;

    D3D12_COMMAND_LIST_TYPE type() const { return type_; }
    // Storage for one more list recording; reused after Reset.
    std::shared_ptr<command_batch> next_batch();
    // A list recording with this allocator opened or closed.
    void list_opened() { ++open_lists_; }
    void list_closed() { --open_lists_; }

private:
    D3D12_COMMAND_LIST_TYPE type_;
    int open_lists_ = 0;
    std::vector<std::shared_ptr<command_batch>> batches_;
    std::size_t used_ = 0;
};

class d3d12_list final : public d3d12_child<ID3D12GraphicsCommandList> {
public:
    d3d12_list(com_ptr<d3d12_device> device, D3D12_COMMAND_LIST_TYPE type, com_ptr<d3d12_allocator> allocator)
        : d3d12_child(std::move(device)), type_(type), allocator_(std::move(allocator)),
          batch_(allocator_->next_batch())
    {
        allocator_->list_opened();
    }
    ~d3d12_list() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    D3D12_COMMAND_LIST_TYPE GetType() override { return type_; }
    HRESULT Close() override;
    HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state) override;
    void CopyResource(ID3D12Resource* destination, ID3D12Resource* source) override;
    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                           const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* source_box) override;
    void ResolveSubresource(ID3D12Resource* destination, UINT destination_subresource, ID3D12Resource* source,
                            UINT source_subresource, DXGI_FORMAT format) override;
    void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override;

    void SetGraphicsRootSignature(ID3D12RootSignature* root_signature) override;
    void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override;
    void SetGraphicsRoot32BitConstants(UINT parameter, UINT count, const void* values, UINT offset) override;
    void SetGraphicsRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table) override;
    void RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D12_RECT* rects) override;
    void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL single_range,
                            const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil) override;
    void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const FLOAT colour[4], UINT rect_count,
                               const D3D12_RECT* rects) override;
    void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) override;
    void IASetVertexBuffers(UINT start_slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override;
    void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT start_instance) override;

    // The recorded commands when the list is closed and valid; null otherwise.
    std::shared_ptr<command_batch> executable() const;
    const list_states& resource_use() const { return resource_use_; }
    // The pipeline state a new list starts with.
    void start_with(ID3D12PipelineState* initial_state);

private:
    // What the next draw reads; a Reset starts it afresh.
    struct draw_state {
        com_ptr<d3d12_pipeline_state> pipeline;
        com_ptr<d3d12_root_signature> root_signature;
        std::shared_ptr<descriptor_table> shader_heap;
        std::vector<std::vector<std::uint32_t>> constants; // per root parameter
        std::vector<std::uintptr_t> tables;                // per root parameter, 0 when unset
        std::optional<viewport_box> viewport;
        std::optional<pixel_rect> scissor;
        std::shared_ptr<resource_memory> target;
        DXGI_FORMAT target_format = DXGI_FORMAT_UNKNOWN;
        std::shared_ptr<resource_states> target_states;
        D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
        std::shared_ptr<resource_states> vertices; // of the buffer the vertex buffer view's address lies in
        std::size_t vertex_offset = 0;
        std::size_t vertex_bytes = 0;
        UINT vertex_stride = 0;
    };

    void record(command recorded);
    // Breaks the list unless the subresource is in `needed` or can be promoted to it.
    void use(d3d12_resource& resource, UINT subresource, D3D12_RESOURCE_STATES needed);
    void use(const descriptor& view, D3D12_RESOURCE_STATES needed);
    // A render-target descriptor's memory and format; false (and the list broken) when it is none.
    bool render_target_of(D3D12_CPU_DESCRIPTOR_HANDLE handle, descriptor& found);

    D3D12_COMMAND_LIST_TYPE type_;
    com_ptr<d3d12_allocator> allocator_;
    std::shared_ptr<command_batch> batch_;
    draw_state state_;
    list_states resource_use_;
    bool open_ = true;
    bool broken_ = false;
};

class d3d12_queue final : public d3d12_child<ID3D12CommandQueue> {
public:
    d3d12_queue(com_ptr<d3d12_device> device, D3D12_COMMAND_LIST_TYPE type);
    ~d3d12_queue() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
    HRESULT Signal(ID3D12Fence* fence, UINT64 value) override;

private:
    // A batch to run or a fence to signal.
    struct work {
        std::shared_ptr<command_batch> batch;
        com_ptr<d3d12_fence> fence;
        UINT64 value = 0;
    };

    void submit(work item);
    void run();

    D3D12_COMMAND_LIST_TYPE type_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<work> pending_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace corvanta_d3d
