/*
 * Creates the device's queues, allocators, command lists, committed resources and fences, checking
 * each request and passing the new object to hand_out. A resource description is first settled
 * (its mip count filled in) and then turned into a resource_shape, which the memory layer stores
 * and desc_of can turn back into a description. Sharing goes through handles: CreateSharedHandle
 * wraps a resource's memory, optionally under a name; OpenSharedHandleByName turns a name into a
 * handle; OpenSharedHandle rebuilds a resource from the stored shape. Buffers register their
 * address so that GPU virtual addresses lead back to them, and fences keep a completed value under
 * a mutex, setting armed events and waking blocked callers when it is reached.
 */
#include "d3d12_commands.h"
#include "d3d12_objects.h"
#include "d3d12_pipeline.h"

#include "dxgi_objects.h"
#include "formats.h"

#include <algorithm>
#include <string>

namespace corvanta_d3d {
namespace {

// Rounds up to a multiple of D3D12_TEXTURE_DATA_PITCH_ALIGNMENT (256): 200 becomes (200 + 255) /
// 256 * 256 = 256, and 256 stays 256.
constexpr UINT64 pitch_aligned(UINT64 bytes)
{
    return (bytes + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) / D3D12_TEXTURE_DATA_PITCH_ALIGNMENT *
           D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
}

// Same rounding with D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT (512): an offset of 1936 becomes 2048.
constexpr UINT64 placement_aligned(UINT64 offset)
{
    return (offset + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) / D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT *
           D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;
}

// Only a 3D texture reads DepthOrArraySize as a depth; every other dimension reads it as an array
// size.
bool is_3d(const D3D12_RESOURCE_DESC& desc)
{
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
}

// Settles the mip count; false for a description the stand-in does not take.
bool settle(D3D12_RESOURCE_DESC& desc)
{
    // A buffer must be one flat row-major run of bytes with a single sample and no format; its
    // MipLevels of 1 is left as it is.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        return desc.Format == DXGI_FORMAT_UNKNOWN && desc.Height == 1 && desc.DepthOrArraySize == 1 &&
               desc.MipLevels == 1 && desc.Layout == D3D12_TEXTURE_LAYOUT_ROW_MAJOR && desc.SampleDesc.Count == 1;
    }
    // The range test relies on TEXTURE1D, TEXTURE2D and TEXTURE3D being consecutive enum values.
    // Textures also need a driver-chosen layout, non-zero extents, and a height of 1 when they are
    // 1D.
    if (desc.Dimension < D3D12_RESOURCE_DIMENSION_TEXTURE1D || desc.Dimension > D3D12_RESOURCE_DIMENSION_TEXTURE3D ||
        desc.Layout != D3D12_TEXTURE_LAYOUT_UNKNOWN || desc.Width == 0 || desc.Height == 0 ||
        desc.DepthOrArraySize == 0 || (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D && desc.Height != 1)) {
        return false;
    }
    // A MipLevels of 0 asks for the full chain, which is worked out from width, height and, for 3D
    // only, depth.
    if (desc.MipLevels == 0) {
        desc.MipLevels =
            static_cast<UINT16>(full_mip_chain(desc.Width, desc.Height, is_3d(desc) ? desc.DepthOrArraySize : 1));
    }
    return true;
}

// Splits DepthOrArraySize into depth or array size, tags the shape as Direct3D 12, and keeps Flags
// and Alignment in api_fields so that desc_of can give them back.
resource_shape shape_of(const D3D12_RESOURCE_DESC& desc)
{
    resource_shape shape;
    shape.api = 12;
    shape.is_buffer = desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    // Textures keep their D3D12 dimension value (2 to 4); buffers store 0 and are told apart by
    // is_buffer.
    shape.dimension = shape.is_buffer ? 0 : static_cast<std::uint32_t>(desc.Dimension);
    shape.width = desc.Width;
    shape.height = desc.Height;
    shape.depth = is_3d(desc) ? desc.DepthOrArraySize : 1;
    shape.array_size = is_3d(desc) ? 1 : desc.DepthOrArraySize;
    shape.mip_levels = desc.MipLevels;
    shape.format = desc.Format;
    shape.sample_count = desc.SampleDesc.Count;
    shape.sample_quality = desc.SampleDesc.Quality;
    shape.api_fields[0] = desc.Flags;
    shape.api_fields[1] = static_cast<std::uint32_t>(desc.Alignment);
    return shape;
}

// Reverses shape_of for memory opened from a shared handle.
D3D12_RESOURCE_DESC desc_of(const resource_shape& shape)
{
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = shape.is_buffer ? D3D12_RESOURCE_DIMENSION_BUFFER
                                     : static_cast<D3D12_RESOURCE_DIMENSION>(shape.dimension);
    desc.Alignment = shape.api_fields[1];
    desc.Width = shape.width;
    desc.Height = shape.height;
    // Dimension 4 is the TEXTURE3D value stored by shape_of, so depth goes back into
    // DepthOrArraySize; otherwise the array size does.
    desc.DepthOrArraySize = static_cast<UINT16>(shape.dimension == 4 ? shape.depth : shape.array_size);
    desc.MipLevels = static_cast<UINT16>(shape.mip_levels);
    desc.Format = static_cast<DXGI_FORMAT>(shape.format);
    desc.SampleDesc = {shape.sample_count, shape.sample_quality};
    // The shape keeps no layout; it is rebuilt from the two layouts settle accepts, row-major for
    // buffers and unknown for textures.
    desc.Layout = shape.is_buffer ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = static_cast<D3D12_RESOURCE_FLAGS>(shape.api_fields[0]);
    return desc;
}

// Any other type, such as a bundle, makes the creation calls return E_INVALIDARG.
bool known_list_type(D3D12_COMMAND_LIST_TYPE type)
{
    return type == D3D12_COMMAND_LIST_TYPE_DIRECT || type == D3D12_COMMAND_LIST_TYPE_COMPUTE ||
           type == D3D12_COMMAND_LIST_TYPE_COPY;
}

} // namespace

// The dynamic_cast makes an ID3D12Resource from another implementation come back as null, and
// callers treat that as an invalid argument.
d3d12_resource* resource_of(ID3D12Resource* resource)
{
    return resource ? dynamic_cast<d3d12_resource*>(resource) : nullptr;
}

// A null out is E_POINTER; an interface that offer does not list goes to no_interface.
HRESULT d3d12_device::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12Device>(riid, static_cast<ID3D12Device*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT d3d12_device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue)
{
    // A removed device is reported before the arguments are checked, so even bad arguments get
    // DXGI_ERROR_DEVICE_REMOVED.
    if (removed()) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (!desc || !queue || !known_list_type(desc->Type)) {
        return E_INVALIDARG;
    }
    return hand_out(make_object<d3d12_queue>(com_ptr<d3d12_device>(this), desc->Type), riid, queue);
}

HRESULT d3d12_device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator)
{
    if (removed()) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (!allocator || !known_list_type(type)) {
        return E_INVALIDARG;
    }
    return hand_out(make_object<d3d12_allocator>(com_ptr<d3d12_device>(this), type), riid, allocator);
}

HRESULT d3d12_device::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                        ID3D12PipelineState* initial_state, REFIID riid, void** list)
{
    if (removed()) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    // The allocator must belong to this implementation and have the same list type as the list.
    auto* ours = allocator ? dynamic_cast<d3d12_allocator*>(allocator) : nullptr;
    if (!list || !ours || ours->type() != type) {
        return E_INVALIDARG;
    }
    // The list's constructor takes the allocator's next batch and counts itself as open on it. The
    // initial pipeline state is set before the list is handed out.
    auto made = make_object<d3d12_list>(com_ptr<d3d12_device>(this), type, com_ptr<d3d12_allocator>(ours));
    made->start_with(initial_state);
    return hand_out(made, riid, list);
}

HRESULT d3d12_device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heap_flags,
                                              const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initial_state,
                                              const D3D12_CLEAR_VALUE*, REFIID riid, void** resource)
{
    if (removed()) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (!heap || !desc || !resource) {
        return E_INVALIDARG;
    }
    // settle fills in MipLevels on a copy, leaving the caller's description alone; the resource
    // keeps the settled copy. The clear value is ignored.
    auto settled = *desc;
    const bool shared = (heap_flags & D3D12_HEAP_FLAG_SHARED) != 0;
    // Upload and readback heaps may only hold unshared buffers, and any heap type other than these
    // and DEFAULT is rejected.
    const bool cpu_heap = heap->Type == D3D12_HEAP_TYPE_UPLOAD || heap->Type == D3D12_HEAP_TYPE_READBACK;
    if (!settle(settled) || (heap->Type != D3D12_HEAP_TYPE_DEFAULT && !cpu_heap) ||
        (cpu_heap && (shared || settled.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER))) {
        return E_INVALIDARG;
    }
    const auto shape = shape_of(settled);
    // A shape that can_hold refuses is an invalid argument, while a failed allocation afterwards
    // is E_OUTOFMEMORY.
    if (!can_hold(shape)) {
        return E_INVALIDARG;
    }
    auto memory = resource_memory::create(shape, adapter_, shared);
    if (!memory) {
        return E_OUTOFMEMORY;
    }
    return hand_out(make_object<d3d12_resource>(com_ptr<d3d12_device>(this), settled, heap->Type, heap_flags,
                                                std::move(memory), initial_state),
                    riid, resource);
}

// Fence flags are ignored; the fence starts with its completed value at initial_value.
HRESULT d3d12_device::CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS, REFIID riid, void** fence)
{
    if (removed()) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (!fence) {
        return E_INVALIDARG;
    }
    return hand_out(make_object<d3d12_fence>(com_ptr<d3d12_device>(this), initial_value), riid, fence);
}

HRESULT d3d12_device::CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR name,
                                         HANDLE* handle)
{
    auto* resource = object ? dynamic_cast<d3d12_resource*>(object) : nullptr;
    // Only memory with a non-zero shared id can be shared; security attributes and access rights
    // are ignored.
    if (!handle || !resource || resource->memory().shared_id() == 0) {
        return E_INVALIDARG;
    }
    *handle = nullptr;
    // The name is claimed before any handle exists, so a name already in use returns
    // DXGI_ERROR_NAME_ALREADY_EXISTS with *handle still null. outcome starts as invalid, so any
    // other failure maps to E_INVALIDARG.
    std::unique_ptr<shared_name> named;
    if (name) {
        auto outcome = shared_name::outcome::invalid;
        named = shared_name::create(name, resource->memory().shared_id(), outcome);
        if (!named) {
            return outcome == shared_name::outcome::exists ? DXGI_ERROR_NAME_ALREADY_EXISTS : E_INVALIDARG;
        }
    }
    *handle = add_handle(std::make_shared<shared_resource_handle>(resource->shared_memory(), std::move(named)));
    return S_OK;
}

HRESULT d3d12_device::OpenSharedHandle(HANDLE handle, REFIID riid, void** object)
{
    if (!object) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    // The handle must be one made for shared resource memory, not some other kind of handle.
    const auto shared = find_handle_as<shared_resource_handle>(handle);
    if (!shared) {
        return E_INVALIDARG;
    }
    const auto& memory = shared->memory();
    // The memory must have been created through Direct3D 12 (api 12) on an adapter with the same
    // LUID as this device.
    if (memory->shape().api != 12 || !same_luid(memory->adapter(), adapter_)) {
        return E_INVALIDARG;
    }
    // The opened resource is a DEFAULT-heap, SHARED resource starting in COMMON, whatever heap and
    // state the creator used.
    return hand_out(make_object<d3d12_resource>(com_ptr<d3d12_device>(this), desc_of(memory->shape()),
                                                D3D12_HEAP_TYPE_DEFAULT, D3D12_HEAP_FLAG_SHARED, memory,
                                                D3D12_RESOURCE_STATE_COMMON),
                    riid, object);
}

HRESULT d3d12_device::OpenSharedHandleByName(LPCWSTR name, DWORD, HANDLE* handle)
{
    if (!handle || !name) {
        return E_INVALIDARG;
    }
    *handle = nullptr;
    // An unknown name and memory that can no longer be opened both give ERROR_FILE_NOT_FOUND as an
    // HRESULT. The new handle holds no name object of its own.
    const auto id = shared_name::resolve(name);
    auto memory = id ? resource_memory::open_shared(*id) : nullptr;
    if (!memory) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    *handle = add_handle(std::make_shared<shared_resource_handle>(std::move(memory), nullptr));
    return S_OK;
}

void d3d12_device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first_subresource,
                                         UINT subresource_count, UINT64 base_offset,
                                         D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* row_counts,
                                         UINT64* row_sizes, UINT64* total_bytes)
{
    // A null description becomes an empty one, so `all` is 0 and the failure path is taken.
    auto settled = desc ? *desc : D3D12_RESOURCE_DESC{};
    const bool is_buffer = settled.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    // A format with no known texel size gives 0 and fails the call; a buffer counts one byte per
    // element.
    const UINT texel = is_buffer ? 1 : bytes_per_texel(settled.Format);
    const UINT slices = is_3d(settled) ? 1 : settled.DepthOrArraySize;
    // Subresources number mips first within each slice: index = mip + slice * MipLevels, so there
    // are MipLevels * slices of them.
    const UINT all = desc && settle(settled) ? UINT{settled.MipLevels} * slices : 0;
    // Testing count against all - first, rather than first + count against all, cannot wrap. On
    // failure only total_bytes is written, as all ones.
    if (texel == 0 || all == 0 || first_subresource >= all || subresource_count > all - first_subresource) {
        if (total_bytes) {
            *total_bytes = ~UINT64{0};
        }
        return;
    }
    UINT64 offset = base_offset;
    UINT64 end = base_offset;
    for (UINT i = 0; i < subresource_count; ++i) {
        const UINT sub = first_subresource + i;
        // All slices of one mip have the same size, so the slice is not needed.
        const UINT mip = sub % settled.MipLevels;
        const UINT width = std::max<UINT>(1, static_cast<UINT>(settled.Width >> mip));
        const UINT height = is_buffer ? 1 : std::max<UINT>(1, settled.Height >> mip);
        const UINT depth = is_3d(settled) ? std::max<UINT>(1, settled.DepthOrArraySize >> mip) : 1;
        const UINT64 row_size = UINT64{width} * texel;
        // Texture rows are padded; for example, 100 RGBA8 texels give a row_size of 400 and a
        // row_pitch of 512. Buffers keep their exact size.
        const UINT64 row_pitch = is_buffer ? row_size : pitch_aligned(row_size);
        offset = is_buffer ? offset : placement_aligned(offset);
        if (layouts) {
            layouts[i] = {offset, {settled.Format, width, height, depth, static_cast<UINT>(row_pitch)}};
        }
        if (row_counts) {
            row_counts[i] = height;
        }
        if (row_sizes) {
            row_sizes[i] = row_size;
        }
        // The last row is not padded: with height 4 and depth 1 the subresource ends at offset +
        // 512 * 3 + 400 = offset + 1936, and the next one starts at 2048. total_bytes therefore
        // leaves out the padding after the final row.
        end = offset + row_pitch * (UINT64{height} * depth - 1) + row_size;
        offset = end;
    }
    if (total_bytes) {
        *total_bytes = end - base_offset;
    }
}

// The states object is shared so that lists and queued work can follow the resource's state.
// Buffers and simultaneous-access textures pass true as its third argument.
d3d12_resource::d3d12_resource(com_ptr<d3d12_device> device, const D3D12_RESOURCE_DESC& desc, D3D12_HEAP_TYPE heap,
                               D3D12_HEAP_FLAGS heap_flags, std::shared_ptr<resource_memory> memory,
                               D3D12_RESOURCE_STATES initial_state)
    : d3d12_child(std::move(device)), desc_(desc), heap_(heap), heap_flags_(heap_flags), memory_(std::move(memory)),
      states_(std::make_shared<resource_states>(
          memory_, initial_state,
          memory_->shape().is_buffer || (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS) != 0))
{
    // Registration lets buffer_at_address find this buffer from an address returned by
    // GetGPUVirtualAddress.
    if (memory_->shape().is_buffer) {
        register_buffer_address(states_);
    }
}

void d3d12_device::remove(HRESULT reason)
{
    // The atomic compare-exchange only replaces S_OK, so when several threads remove the device at
    // once, one reason wins and later calls do nothing.
    HRESULT working = S_OK;
    removed_reason_.compare_exchange_strong(working, reason); // the first fault is the reason
}

d3d12_resource::~d3d12_resource()
{
    // Queued work keeps no resource alive: on a GPU it would now read or write freed memory. The
    // stand-in's commands keep the memory itself, so only the device learns of it.
    if (states_->used_by_queued_work()) {
        device().remove(DXGI_ERROR_DEVICE_HUNG);
    }
    // After this the address no longer finds the buffer, although recorded commands may still hold
    // its memory.
    if (memory_->shape().is_buffer) {
        unregister_buffer_address(*states_);
    }
}

D3D12_GPU_VIRTUAL_ADDRESS d3d12_resource::GetGPUVirtualAddress()
{
    // A buffer's GPU address is the address of its memory's data, which is what buffer_at_address
    // resolves; textures report 0.
    return memory_->shape().is_buffer ? reinterpret_cast<std::uintptr_t>(memory_->data()) : 0;
}

HRESULT d3d12_resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags)
{
    // Reports the heap type with unknown page and pool properties and node masks of 1; null
    // outputs are skipped.
    if (properties) {
        *properties = {heap_, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    }
    if (flags) {
        *flags = heap_flags_;
    }
    return S_OK;
}

HRESULT d3d12_resource::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12Resource>(
               riid, static_cast<ID3D12Resource*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT d3d12_resource::Map(UINT subresource, const D3D12_RANGE*, void** data)
{
    // Only upload and readback heaps map, and only subresource 0; the read range is ignored and a
    // null data pointer still succeeds.
    if (heap_ == D3D12_HEAP_TYPE_DEFAULT || subresource != 0) {
        return E_INVALIDARG;
    }
    if (data) {
        *data = memory_->data();
    }
    return S_OK;
}

HRESULT d3d12_fence::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12Fence>(
               riid, static_cast<ID3D12Fence*>(this), out)
               ? S_OK
               : no_interface(out);
}

UINT64 d3d12_fence::GetCompletedValue()
{
    // The lock orders this read against complete running on a queue's thread.
    std::lock_guard lock(mutex_);
    return completed_;
}

HRESULT d3d12_fence::SetEventOnCompletion(UINT64 value, HANDLE event)
{
    // With no event the caller blocks on reached_ until the completed value reaches `value`.
    std::unique_lock lock(mutex_);
    if (!event) {
        reached_.wait(lock, [&] { return completed_ >= value; });
        return S_OK;
    }
    const auto target = find_handle_as<event_object>(event);
    if (!target) {
        return E_INVALIDARG;
    }
    // A value already reached sets the event at once. Otherwise the handle, not the object, is
    // kept, so an event closed in the meantime is skipped in complete.
    if (completed_ >= value) {
        target->set();
    } else {
        waiters_.push_back({value, event});
    }
    return S_OK;
}

HRESULT d3d12_fence::Signal(UINT64 value)
{
    // A signal from the CPU completes immediately rather than waiting for any queue.
    complete(value);
    return S_OK;
}

void d3d12_fence::complete(UINT64 value)
{
    std::unique_lock lock(mutex_);
    // The value is assigned, not maxed, so a smaller value lowers it.
    completed_ = value;
    // The partition moves waiters still waiting to the front. For example, waiters at 3, 5 and 7
    // completed to 5 leave 7 armed, while 3 and 5 are set and erased.
    const auto reached = std::partition(waiters_.begin(), waiters_.end(),
                                        [&](const waiter& w) { return w.value > completed_; });
    for (auto it = reached; it != waiters_.end(); ++it) {
        // An event closed since it was armed is simply not there any more.
        if (const auto target = find_handle_as<event_object>(it->event)) {
            target->set();
        }
    }
    waiters_.erase(reached, waiters_.end());
    // The lock is released before notify_all, so woken waiters do not have to wait for this thread
    // to release it.
    lock.unlock();
    reached_.notify_all();
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

extern "C" HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimum_level, REFIID riid, void** device)
{
    // The adapter must be one adapter_of recognises, and only minimum levels up to 11_0 are
    // accepted.
    const auto* facts = adapter_of(adapter);
    if (!facts || minimum_level > D3D_FEATURE_LEVEL_11_0) {
        return E_INVALIDARG;
    }
    if (!device) {
        // A null device pointer only asks whether creation would work.
        return S_FALSE; // the adapter would do
    }
    // The device is keyed by the adapter's LUID, which OpenSharedHandle compares against.
    return hand_out(make_object<d3d12_device>(facts->luid), riid, device);
}
