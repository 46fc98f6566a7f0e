// Direct3D 12 command allocators, command lists and queues of the stand-in. A list records commands
// into memory of its allocator; a queue runs what it is given on its own thread, in submission order.
#pragma once

#include "d3d12_objects.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace corvanta_d3d {

struct copy_resource_command {
    com_ptr<d3d12_resource> destination;
    com_ptr<d3d12_resource> source;
};

// Views are resolved and checked when the command is recorded; the references keep their memory.
struct copy_region_command {
    com_ptr<d3d12_resource> destination;
    com_ptr<d3d12_resource> source;
    texel_view to;
    texel_view from;
    UINT x;
    UINT y;
    UINT source_x;
    UINT source_y;
    UINT width;
    UINT height;
};

using command = std::variant<copy_resource_command, copy_region_command>;

struct command_batch {
    std::vector<command> commands;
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
    // Storage for one more list recording; reused after Reset once no queue holds it any more.
    std::shared_ptr<command_batch> next_batch();

private:
    D3D12_COMMAND_LIST_TYPE type_;
    std::vector<std::shared_ptr<command_batch>> batches_;
    std::size_t used_ = 0;
};

class d3d12_list final : public d3d12_child<ID3D12GraphicsCommandList> {
public:
    d3d12_list(com_ptr<d3d12_device> device, D3D12_COMMAND_LIST_TYPE type, com_ptr<d3d12_allocator> allocator)
        : d3d12_child(std::move(device)), type_(type), allocator_(std::move(allocator)),
          batch_(allocator_->next_batch())
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    D3D12_COMMAND_LIST_TYPE GetType() override { return type_; }
    HRESULT Close() override;
    HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state) override;
    void CopyResource(ID3D12Resource* destination, ID3D12Resource* source) override;
    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                           const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* source_box) override;

    // The recorded commands when the list is closed and valid; null otherwise.
    std::shared_ptr<command_batch> executable() const;

private:
    void record(command recorded);

    D3D12_COMMAND_LIST_TYPE type_;
    com_ptr<d3d12_allocator> allocator_;
    std::shared_ptr<command_batch> batch_;
    bool open_ = true;
    bool broken_ = false;
};

class d3d12_queue final : public d3d12_child<ID3D12CommandQueue> {
public:
    explicit d3d12_queue(com_ptr<d3d12_device> device);
    ~d3d12_queue() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
    HRESULT Signal(ID3D12Fence* fence, UINT64 value) override;

private:
    struct work {
        std::shared_ptr<command_batch> batch;
        com_ptr<d3d12_fence> fence;
        UINT64 value = 0;
    };

    void submit(work item);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<work> pending_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace corvanta_d3d
