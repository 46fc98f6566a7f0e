/*
 * Records D3D12 copy commands into batches owned by a command allocator, and runs them on a worker
 * thread that each queue owns. Reset opens a list on the allocator's next batch, and commands are
 * appended while it stays open. Close stores the resources the list touched as the batch's users,
 * and any invalid call marks the list broken so that Close fails and the queue refuses to run it.
 * ExecuteCommandLists checks and commits the resource states a list assumed, counts its batch as
 * in flight and queues it, while Signal queues a fence value behind earlier work. The worker runs
 * items in submission order and releases each batch before completing its fence; a process-wide
 * hold set by corvanta_d3d_hold_queues pauses all queues between items.
 */
#include "d3d12_commands.h"

#include "formats.h"

#include <d3d_standin_gpu.h>

#include <algorithm>
#include <cstring>

namespace corvanta_d3d {
namespace {

// One side of CopyTextureRegion, resolved to texels (its first depth slice, the distance between
// slices and their count); false when the location is not valid.
bool resolve(const D3D12_TEXTURE_COPY_LOCATION& location, d3d12_resource*& resource, texel_view& view,
             std::size_t& slice_pitch, UINT& depth, DXGI_FORMAT& format)
{
    // A null or foreign resource fails before any output parameter is written.
    auto* ours = resource_of(location.pResource);
    if (!ours) {
        return false;
    }
    resource = ours;
    const auto& memory = ours->memory();
    const auto& shape = memory.shape();
    // A subresource index works only on single-sampled textures and must be in range; the texel
    // view, slice pitch, depth and format all come from that subresource's placement and the
    // resource's shape.
    if (location.Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX) {
        if (shape.is_buffer || shape.sample_count != 1 || location.SubresourceIndex >= memory.subresource_count()) {
            return false;
        }
        view = view_of(memory, location.SubresourceIndex);
        slice_pitch = memory.place(location.SubresourceIndex).slice_pitch;
        depth = memory.place(location.SubresourceIndex).depth;
        format = static_cast<DXGI_FORMAT>(shape.format);
        return true;
    }
    // A placed footprint describes texels laid out inside a buffer, so it is refused on textures.
    if (location.Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT || !shape.is_buffer) {
        return false;
    }
    const auto& placed = location.PlacedFootprint;
    const auto texel = bytes_per_texel(placed.Footprint.Format);
    // Both products are widened to 64 bits, so Width times texel size or Height times Depth cannot
    // wrap in 32 bits.
    const std::uint64_t row_bytes = std::uint64_t{placed.Footprint.Width} * texel;
    const std::uint64_t rows = std::uint64_t{placed.Footprint.Height} * placed.Footprint.Depth;
    // The zero checks come first, so rows - 1 in the last clause never wraps. For example, Width
    // 64 at 4 bytes per texel gives row_bytes 256, so RowPitch must be a multiple of 256 and at
    // least 256; with Height 4 and Depth 2, rows is 8 and Offset + 256 * 7 + 256 must fit in the
    // buffer.
    if (texel == 0 || placed.Footprint.Width == 0 || placed.Footprint.Height == 0 || placed.Footprint.Depth == 0 ||
        placed.Footprint.RowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT != 0 || placed.Footprint.RowPitch < row_bytes ||
        placed.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT != 0 ||
        placed.Offset + std::uint64_t{placed.Footprint.RowPitch} * (rows - 1) + row_bytes > memory.size()) {
        return false;
    }
    // Rows in the view are RowPitch bytes apart and start at the footprint's offset into the
    // buffer.
    view = {memory.data() + placed.Offset, placed.Footprint.RowPitch, placed.Footprint.Width,
            placed.Footprint.Height, texel};
    // The slices of a footprint follow each other every Height rows.
    slice_pitch = std::size_t{placed.Footprint.RowPitch} * placed.Footprint.Height;
    depth = placed.Footprint.Depth;
    format = placed.Footprint.Format;
    return true;
}

// Runs on the queue's worker thread; command kinds that none of the branches names are ignored.
void carry_out(const command& recorded)
{
    if (const auto* copy = std::get_if<copy_resource_command>(&recorded)) {
        copy->destination->copy_all_from(*copy->source);
    } else if (const auto* region = std::get_if<copy_region_command>(&recorded)) {
        // Each source slice is copied as a 2D rectangle, with both bases moved to their own slice;
        // for example, z 2 and source z 0 copy source slice 0 into destination slice 2.
        for (UINT slice = 0; slice < region->depth; ++slice) {
            auto to = region->to;
            auto from = region->from;
            to.base += (region->z + slice) * region->to_slice_pitch;
            from.base += (region->source_z + slice) * region->from_slice_pitch;
            copy_rect(to, region->x, region->y, from, region->source_x, region->source_y, region->width,
                      region->height);
        }
    } else if (const auto* draw = std::get_if<draw_command>(&recorded)) {
        carry_out_draw(*draw);
    } else if (const auto* clear = std::get_if<clear_command>(&recorded)) {
        carry_out_clear(*clear);
    } else if (const auto* resolved = std::get_if<resolve_command>(&recorded)) {
        carry_out_resolve(*resolved);
    }
}

// One hold shared by every queue in the process: while held is true, the workers stop between
// items.
struct queue_hold {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

queue_hold& queues_hold()
{
    // A function-local static, so it is created on first use and is the same object for every
    // caller.
    static queue_hold hold;
    return hold;
}

void wait_while_queues_held()
{
    auto& hold = queues_hold();
    std::unique_lock lock(hold.mutex);
    // Returns at once when not held; otherwise the worker sleeps until the hold is released.
    hold.released.wait(lock, [&] { return !hold.held; });
}

} // namespace

HRESULT d3d12_allocator::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12CommandAllocator>(
               riid, static_cast<ID3D12CommandAllocator*>(this), out)
               ? S_OK
               : no_interface(out);
}

// A debug runtime reports both misuses; the stand-in refuses them, so that a caller that would corrupt
// work the GPU still runs sees it here.
HRESULT d3d12_allocator::Reset()
{
    // Resetting is refused while a list recorded from this allocator is still open, or while any
    // of its batches is queued or running on a queue.
    if (open_lists_ > 0 || std::any_of(batches_.begin(), batches_.end(),
                                       [](const auto& batch) { return batch->in_flight.load() > 0; })) {
        return E_FAIL;
    }
    for (auto& batch : batches_) {
        batch->commands.clear(); // kept for reuse: the steady state allocates nothing
        batch->users.clear();
    }
    // next_batch hands out the kept batches from the first one again.
    used_ = 0;
    return S_OK;
}

std::shared_ptr<command_batch> d3d12_allocator::next_batch()
{
    // The vector grows only when every existing batch is in use since the last Reset.
    if (used_ == batches_.size()) {
        batches_.push_back(std::make_shared<command_batch>());
    }
    // Returned as a shared pointer, so a queued batch stays alive even if the allocator goes away.
    return batches_[used_++];
}

HRESULT d3d12_list::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12CommandList, ID3D12GraphicsCommandList>(
               riid, static_cast<ID3D12GraphicsCommandList*>(this), out)
               ? S_OK
               : no_interface(out);
}

// A list destroyed while open still gives its place back, so the allocator's Reset is not blocked
// for good.
d3d12_list::~d3d12_list()
{
    if (open_) {
        allocator_->list_closed();
    }
}

// A second Close fails. A broken list still closes and releases the allocator but reports
// E_INVALIDARG, and executable() then returns null for it.
HRESULT d3d12_list::Close()
{
    if (!open_) {
        return E_FAIL;
    }
    open_ = false;
    allocator_->list_closed();
    resource_use_.touched_resources(batch_->users);
    return broken_ ? E_INVALIDARG : S_OK;
}

HRESULT d3d12_list::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial_state)
{
    // Foreign allocators and type mismatches are checked before the open state, so they give
    // E_INVALIDARG rather than E_FAIL.
    auto* ours = allocator ? dynamic_cast<d3d12_allocator*>(allocator) : nullptr;
    if (!ours || ours->type() != type_) {
        return E_INVALIDARG;
    }
    // An open list cannot be reset, and in that case its allocator is left untouched.
    if (open_) {
        return E_FAIL;
    }
    allocator_ = com_ptr<d3d12_allocator>(ours);
    allocator_->list_opened();
    batch_ = allocator_->next_batch();
    open_ = true;
    broken_ = false;
    // Pipeline state, broken flag and tracked resource states all start afresh with each
    // recording.
    state_ = {};
    resource_use_.clear();
    start_with(initial_state);
    return S_OK;
}

void d3d12_list::start_with(ID3D12PipelineState* initial_state)
{
    // A null or foreign initial state leaves no pipeline bound.
    auto* pipeline = initial_state ? dynamic_cast<d3d12_pipeline_state*>(initial_state) : nullptr;
    state_.pipeline = com_ptr<d3d12_pipeline_state>(pipeline);
}

void d3d12_list::record(command recorded)
{
    // Commands issued while the list is closed are dropped.
    if (!open_) {
        return;
    }
    batch_->commands.push_back(std::move(recorded));
}

void d3d12_list::use(d3d12_resource& resource, UINT subresource, D3D12_RESOURCE_STATES needed)
{
    // A state mismatch does not stop recording; it only marks the list so that Close reports it.
    if (!resource_use_.use(resource.states(), subresource, needed)) {
        broken_ = true;
    }
}

void d3d12_list::use(const descriptor& view, D3D12_RESOURCE_STATES needed)
{
    if (!resource_use_.use(view.states, 0, needed)) {
        broken_ = true;
    }
}

void d3d12_list::CopyResource(ID3D12Resource* destination, ID3D12Resource* source)
{
    auto* to = resource_of(destination);
    auto* from = resource_of(source);
    // The same resource on both sides, a resource from another device or shapes that cannot be
    // copied break the list, and nothing is recorded.
    if (!to || !from || to == from || &to->device() != &device() || &from->device() != &device() ||
        !copy_compatible(to->memory().shape(), from->memory().shape())) {
        broken_ = true;
        return;
    }
    // Every subresource of each side is required in its copy state.
    use(*to, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST);
    use(*from, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_SOURCE);
    record(copy_resource_command{to->shared_memory(), from->shared_memory()});
}

void d3d12_list::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                                   const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* source_box)
{
    copy_region_command region{};
    d3d12_resource* to = nullptr;
    d3d12_resource* from = nullptr;
    DXGI_FORMAT to_format{};
    DXGI_FORMAT from_format{};
    UINT to_depth = 0;
    UINT from_depth = 0;
    // Short-circuit order matters: both resolve calls must succeed and set to and from before
    // their devices are compared.
    if (!destination || !source || !resolve(*destination, to, region.to, region.to_slice_pitch, to_depth, to_format) ||
        !resolve(*source, from, region.from, region.from_slice_pitch, from_depth, from_format) ||
        !same_format_family(to_format, from_format) || &to->device() != &device() || &from->device() != &device()) {
        broken_ = true;
        return;
    }
    region.destination = to->shared_memory();
    region.source = from->shared_memory();
    // A placed footprint is tracked as subresource 0 of its buffer.
    const auto subresource_of = [](const D3D12_TEXTURE_COPY_LOCATION& location) {
        return location.Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX ? location.SubresourceIndex : 0;
    };
    use(*to, subresource_of(*destination), D3D12_RESOURCE_STATE_COPY_DEST);
    use(*from, subresource_of(*source), D3D12_RESOURCE_STATE_COPY_SOURCE);
    region.x = x;
    region.y = y;
    region.z = z;
    // Without a box, the whole source view is copied, with all of its slices.
    region.width = region.from.width;
    region.height = region.from.height;
    region.depth = from_depth;
    if (source_box) {
        // An empty or inverted box, such as right equal to left, breaks the list.
        if (source_box->right <= source_box->left || source_box->bottom <= source_box->top ||
            source_box->back <= source_box->front) {
            broken_ = true;
            return;
        }
        region.source_x = source_box->left;
        region.source_y = source_box->top;
        region.source_z = source_box->front;
        region.width = source_box->right - source_box->left;
        region.height = source_box->bottom - source_box->top;
        region.depth = source_box->back - source_box->front;
    }
    // The bounds are taken as 64-bit values so that left + width cannot wrap.
    const auto inside = [](const texel_view& view, std::uint64_t left, std::uint64_t top, std::uint64_t width,
                           std::uint64_t height) { return left + width <= view.width && top + height <= view.height; };
    // Both rectangles and depth ranges must fit; for example, a 16-wide source box at left 56 on a
    // 64-wide view fails, since 72 > 64.
    if (!inside(region.from, region.source_x, region.source_y, region.width, region.height) ||
        !inside(region.to, x, y, region.width, region.height) || z + std::uint64_t{region.depth} > to_depth ||
        region.source_z + std::uint64_t{region.depth} > from_depth) {
        broken_ = true;
        return;
    }
    record(std::move(region));
}

std::shared_ptr<command_batch> d3d12_list::executable() const
{
    // Null for a list that is still open or was broken, which ExecuteCommandLists treats as a call
    // that removes the device.
    return open_ || broken_ ? nullptr : batch_;
}

d3d12_queue::d3d12_queue(com_ptr<d3d12_device> device, D3D12_COMMAND_LIST_TYPE type)
    : d3d12_child(std::move(device)), type_(type), worker_([this] { run(); })
{
}

d3d12_queue::~d3d12_queue()
{
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock so the worker's wait predicate cannot miss it, and join
        // then waits until everything already submitted has run.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

HRESULT d3d12_queue::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12CommandQueue>(
               riid, static_cast<ID3D12CommandQueue*>(this), out)
               ? S_OK
               : no_interface(out);
}

void d3d12_queue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists)
{
    // A null array of lists runs nothing.
    for (UINT i = 0; lists && i < count; ++i) {
        const auto* list = lists[i] ? dynamic_cast<d3d12_list*>(lists[i]) : nullptr;
        auto batch = list ? list->executable() : nullptr;
        // An open list, or one whose Close failed, cannot run: the runtime removes the device.
        if (!batch) {
            // The device is removed, but the remaining lists in the call are still examined.
            device().remove(DXGI_ERROR_INVALID_CALL);
            continue;
        }
        // A list whose resources are no longer in the states it was recorded against is not run.
        if (!list->resource_use().still_applies()) {
            // Such a list is skipped without removing the device.
            continue;
        }
        list->resource_use().commit(type_ == D3D12_COMMAND_LIST_TYPE_COPY);
        // Counted in flight before it is queued, so an allocator Reset made from now on fails
        // until the worker finishes this batch.
        ++batch->in_flight;
        for (const auto& user : batch->users) {
            user->work_queued();
        }
        submit({std::move(batch), nullptr, 0});
    }
}

HRESULT d3d12_queue::Signal(ID3D12Fence* fence, UINT64 value)
{
    auto* ours = fence ? dynamic_cast<d3d12_fence*>(fence) : nullptr;
    if (!ours) {
        return E_INVALIDARG;
    }
    // The fence item is placed behind all work submitted earlier, and the worker runs items in
    // order, so the value completes only after that work.
    submit({nullptr, com_ptr<d3d12_fence>(ours), value});
    return S_OK;
}

void d3d12_queue::submit(work item)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
    }
    // The notification is sent after the lock is released, so the worker does not wake only to
    // block on the mutex.
    wake_.notify_one();
}

void d3d12_queue::run()
{
    // Reused across rounds: swapping hands pending_ the cleared vector, so both keep their
    // capacity.
    std::vector<work> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            // Reached with an empty queue only when stopping, so any work submitted earlier always
            // runs before the thread ends.
            if (pending_.empty()) {
                return; // stopping, and everything submitted has run
            }
            taken.swap(pending_);
        }
        for (auto& item : taken) {
            // The hold is checked before each item, so an item already running always finishes
            // first.
            wait_while_queues_held();
            if (item.batch) {
                for (const auto& recorded : item.batch->commands) {
                    carry_out(recorded);
                }
            }
            // The batch goes back to its allocator, and its resources may go, before the fence tells
            // anyone the work is done.
            if (item.batch) {
                for (const auto& user : item.batch->users) {
                    user->work_finished();
                }
                // in_flight drops only after every user has been told, and the queue's reference
                // to the batch goes with it.
                --item.batch->in_flight;
                item.batch.reset();
            }
            if (item.fence) {
                // The fence is completed last, once the batch of the same item has been released.
                item.fence->complete(item.value);
                item.fence.reset();
            }
        }
        taken.clear();
    }
}

} // namespace corvanta_d3d

// Setting held to true pauses every queue's worker before its next item; false wakes all waiting
// workers.
void corvanta_d3d_hold_queues(bool held)
{
    auto& hold = corvanta_d3d::queues_hold();
    {
        std::lock_guard lock(hold.mutex);
        hold.held = held;
    }
    hold.released.notify_all();
}
