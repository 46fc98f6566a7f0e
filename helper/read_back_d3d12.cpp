/*
 * Reads a Direct3D 12 texture back into a cpu_image. layout_of asks the device where each
 * subresource lies in a buffer; unless the texture already sits in a readback heap,
 * copy_to_readback records the needed barriers, a resolve for multisampled textures and one copy
 * per subresource into a readback buffer, runs the list on the queue and waits on a fence.
 * copy_to_image then maps that buffer and copies each subresource's rows into the image. A
 * texture_reader_d3d12 takes its device from the queue on the first read and creates its
 * allocator, list, fence and buffer once, reusing them on later reads. read builds the image
 * metadata from the resource description, with the cube flag supplied by the caller.
 */
#include "helper/texture_readback.h"

#include "helper/d3d12_transition.h"
#include "helper/dxgi_format_info.h"
#include "platform/com_ptr.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace corvanta::helper {

// Where each subresource lies in the readback buffer.
struct d3d12_readback_layout {
    // The format's plane count; planes come last in the subresource numbering, after all items and
    // mips.
    UINT plane_count = 0;
    // One placed footprint per subresource, giving its offset in the buffer and its padded row
    // pitch.
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> footprints;
    // Number of rows each subresource occupies in the buffer.
    std::vector<UINT> row_counts;
    // Bytes of one row without padding, which bounds how much of each row is copied out.
    std::vector<UINT64> row_sizes;
    // Size the readback buffer must have to hold every subresource.
    UINT64 total_bytes = 0;
};

namespace {

// Upper bound on the subresource count; a larger computed count is refused before any vector is
// sized.
constexpr UINT max_subresources = 30720;

// A committed texture in the default heap, created in `state`; used here as the target of a
// resolve.
HRESULT create_texture_like(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state,
                            com_ptr<ID3D12Resource>& texture)
{
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                     1, 1};
    return device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                           IID_PPV_ARGS(texture.put()));
}

// A row-major buffer in a readback heap, starting in COPY_DEST so copies can write into it without
// a barrier.
HRESULT create_readback_buffer(ID3D12Device* device, UINT64 bytes, com_ptr<ID3D12Resource>& buffer)
{
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_READBACK, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = bytes;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    return device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                           IID_PPV_ARGS(buffer.put()));
}

// The texture's subresources as laid out in a readback buffer.
HRESULT layout_of(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc, d3d12_readback_layout& layout)
{
    // A failed query or a format with no planes gives E_INVALIDARG.
    D3D12_FEATURE_DATA_FORMAT_INFO info{desc.Format, 0};
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_INFO, &info, sizeof info)) || info.PlaneCount == 0) {
        return E_INVALIDARG;
    }
    // Depth-stencil formats with more than one plane are refused.
    if (dxgi_format_info::is_depth_stencil(desc.Format) && info.PlaneCount > 1) {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    layout.plane_count = info.PlaneCount;
    // For a 3D texture DepthOrArraySize is depth, not an array size, so it counts as one slice. A
    // 2D array of 6 with 10 mips and one plane gives 6 × 10 × 1 = 60 subresources.
    const UINT64 slices = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : desc.DepthOrArraySize;
    const UINT64 count = slices * desc.MipLevels * info.PlaneCount;
    if (count > max_subresources) {
        return E_UNEXPECTED;
    }
    const auto subresources = static_cast<UINT>(count);
    layout.footprints.resize(subresources);
    layout.row_counts.resize(subresources);
    layout.row_sizes.resize(subresources);
    // Fills every footprint, row count and row size and sums the whole size into total_bytes.
    device->GetCopyableFootprints(&desc, 0, subresources, 0, layout.footprints.data(), layout.row_counts.data(),
                                  layout.row_sizes.data(), &layout.total_bytes);
    return S_OK;
}

// A single-sampled twin of a multisampled texture and the format to resolve into it.
HRESULT resolve_target(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc, com_ptr<ID3D12Resource>& resolved,
                       DXGI_FORMAT& format)
{
    // Copies the description with a single sample; it is created in RESOLVE_DEST, the state
    // record_copies assumes it starts in.
    auto single = desc;
    single.SampleDesc = {1, 0};
    if (const HRESULT result = create_texture_like(device, single, D3D12_RESOURCE_STATE_RESOLVE_DEST, resolved);
        FAILED(result)) {
        return result;
    }
    // A typeless format goes through typeless_to_unorm and then typeless_to_float, so the resolve
    // gets a typed format.
    format = static_cast<DXGI_FORMAT>(desc.Format);
    if (dxgi_format_info::is_typeless(format, true)) {
        format = static_cast<DXGI_FORMAT>(dxgi_format_info::typeless_to_float(dxgi_format_info::typeless_to_unorm(format)));
    }
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support{format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
    // The format must report 2D texture support, else E_FAIL and no resolve is recorded.
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof support)) ||
        (support.Support1 & D3D12_FORMAT_SUPPORT1_TEXTURE2D) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

// Records into `list` the resolve of a multisampled texture into `resolved` (none for others) and the
// copies of every subresource into `readback` as `layout` places them; the texture is left in
// `state_after`.
void record_copies(ID3D12GraphicsCommandList* list, ID3D12Resource* texture, ID3D12Resource* resolved,
                   DXGI_FORMAT resolve_format, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state_before,
                   D3D12_RESOURCE_STATES state_after, ID3D12Resource* readback, const d3d12_readback_layout& layout)
{
    // These start as the caller's texture and states and are switched to the resolved texture when
    // there is one.
    ID3D12Resource* copy_source = texture;
    D3D12_RESOURCE_STATES source_before = state_before;
    D3D12_RESOURCE_STATES source_after = state_after;
    if (resolved) {
        // The texture passed in is resolved from its own state and put back; the copies then read the
        // resolved texture.
        if (state_before != D3D12_RESOURCE_STATE_RESOLVE_SOURCE) {
            // A barrier is recorded only when the texture is not already in RESOLVE_SOURCE.
            const auto barrier = transition(texture, state_before, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
            list->ResourceBarrier(1, &barrier);
        }
        // The index numbers each array item's mips together, matching the first plane's
        // subresource numbers.
        for (UINT item = 0; item < desc.DepthOrArraySize; ++item) {
            for (UINT level = 0; level < desc.MipLevels; ++level) {
                const UINT index = level + item * desc.MipLevels;
                list->ResolveSubresource(resolved, index, texture, index, resolve_format);
            }
        }
        // The caller's texture is returned to state_after right after the resolves, since the
        // copies read the resolved texture instead.
        if (state_after != D3D12_RESOURCE_STATE_RESOLVE_SOURCE) {
            const auto barrier = transition(texture, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, state_after);
            list->ResourceBarrier(1, &barrier);
        }
        copy_source = resolved;
        // The resolved texture begins in RESOLVE_DEST and is left in COPY_SOURCE after the copies.
        source_before = D3D12_RESOURCE_STATE_RESOLVE_DEST;
        source_after = D3D12_RESOURCE_STATE_COPY_SOURCE;
    }
    // The source goes to COPY_SOURCE only when it is not already there.
    if (source_before != D3D12_RESOURCE_STATE_COPY_SOURCE) {
        const auto barrier = transition(copy_source, source_before, D3D12_RESOURCE_STATE_COPY_SOURCE);
        list->ResourceBarrier(1, &barrier);
    }
    // Subresource index i of the source goes to footprint i, which covers every plane in the same
    // order as layout_of.
    for (UINT index = 0; index < layout.footprints.size(); ++index) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = readback;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = layout.footprints[index];
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = copy_source;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = index;
        // A null box with offset 0,0,0 copies the whole subresource.
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    // The source is moved back only when its final state differs from COPY_SOURCE.
    if (source_after != D3D12_RESOURCE_STATE_COPY_SOURCE) {
        const auto barrier = transition(copy_source, D3D12_RESOURCE_STATE_COPY_SOURCE, source_after);
        list->ResourceBarrier(1, &barrier);
    }
}

// Copies one subresource's rows (all its depth slices) from the buffer into the image.
HRESULT copy_rows(const std::byte* buffer, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint, UINT rows,
                  UINT64 row_size, std::byte* destination, const image_record& image, const cpu_image& whole)
{
    // Each destination row is checked to lie inside the image's pixel block; a row past its end
    // gives E_FAIL before any byte is written there.
    const auto* block_end = whole.pixel_block() + whole.pixel_bytes();
    // Copies the unpadded row size, capped at the image's row pitch.
    const auto bytes = static_cast<std::size_t>(std::min<UINT64>(row_size, image.row_pitch));
    for (UINT z = 0; z < footprint.Footprint.Depth; ++z) {
        for (UINT row = 0; row < rows; ++row) {
            auto* target = destination + z * image.slice_pitch + row * image.row_pitch;
            if (target < whole.pixel_block() || target + bytes > block_end) {
                return E_FAIL;
            }
            // Depth slices lie RowPitch × rows apart in the buffer: with a pitch of 256 and 4
            // rows, slice 1 row 2 starts at Offset + 1024 + 512 = Offset + 1536.
            std::memcpy(target,
                        buffer + footprint.Offset + UINT64{z} * footprint.Footprint.RowPitch * rows +
                            UINT64{row} * footprint.Footprint.RowPitch,
                        bytes);
        }
    }
    return S_OK;
}

HRESULT copy_to_image(ID3D12Resource* readback, const D3D12_RESOURCE_DESC& desc, const d3d12_readback_layout& layout,
                      cpu_image& image)
{
    // The whole buffer range is mapped for reading.
    const D3D12_RANGE read{0, static_cast<SIZE_T>(layout.total_bytes)};
    void* mapped = nullptr;
    if (FAILED(readback->Map(0, &read, &mapped)) || !mapped) {
        return E_FAIL;
    }
    HRESULT result = S_OK;
    // As in layout_of, a 3D texture counts as one slice.
    const UINT slices = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : desc.DepthOrArraySize;
    for (UINT plane = 0; plane < layout.plane_count && SUCCEEDED(result); ++plane) {
        for (UINT item = 0; item < slices && SUCCEEDED(result); ++item) {
            for (UINT level = 0; level < desc.MipLevels && SUCCEEDED(result); ++level) {
                // Plane-major numbering, matching the footprints: with 3 mips and 2 slices, plane
                // 1 item 1 level 0 is 0 + 3 + 6 = 9.
                const UINT index = level + item * desc.MipLevels + plane * desc.MipLevels * slices;
                // Image entries are found by level and item only, so every plane of a subresource
                // writes into the same entry.
                const auto* found = image.find_image(level, item, 0);
                if (!found) {
                    result = E_FAIL;
                    break;
                }
                if (!found->pixels) {
                    result = E_POINTER;
                    break;
                }
                std::byte* destination = found->pixels;
                if (plane > 0) {
                    // The second plane of a two-plane format follows the first plane's rows.
                    const UINT first_plane = level + item * desc.MipLevels;
                    // With a row pitch of 1920 and 1080 rows in the first plane, the second plane
                    // starts 2,073,600 bytes into the entry.
                    destination += found->row_pitch * layout.row_counts[first_plane];
                }
                result = copy_rows(static_cast<const std::byte*>(mapped), layout.footprints[index],
                                   layout.row_counts[index], layout.row_sizes[index], destination, *found, image);
            }
        }
    }
    // An empty written range declares that the CPU wrote nothing into the buffer.
    const D3D12_RANGE nothing_written{0, 0};
    readback->Unmap(0, &nothing_written);
    return result;
}

} // namespace

// Only the queue is kept here; the device and command objects are made on the first read.
texture_reader_d3d12::texture_reader_d3d12(ID3D12CommandQueue* queue) : queue_(queue) {}

HRESULT texture_reader_d3d12::create_commands()
{
    // allocator_ is set only once all three objects exist, so its presence stands for the whole
    // set.
    if (allocator_) {
        return S_OK;
    }
    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    com_ptr<ID3D12Fence> fence;
    if (HRESULT result = device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put()));
        FAILED(result)) {
        return result;
    }
    if (HRESULT result = device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                                    IID_PPV_ARGS(list.put()));
        FAILED(result)) {
        return result;
    }
    // A new list is open; each read resets it from closed.
    if (HRESULT result = list->Close(); FAILED(result)) {
        return result;
    }
    if (HRESULT result = device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())); FAILED(result)) {
        return result;
    }
    // The members are assigned only after every creation succeeded, so a failure part way leaves
    // none of them set.
    allocator_ = std::move(allocator);
    list_ = std::move(list);
    fence_ = std::move(fence);
    // The fence starts at 0, so the first read signals 1.
    fence_value_ = 0;
    return S_OK;
}

HRESULT texture_reader_d3d12::readback_buffer(UINT64 bytes)
{
    // The buffer only grows: a smaller read reuses a larger buffer, and a larger one replaces it.
    if (readback_ && readback_bytes_ >= bytes) {
        return S_OK;
    }
    readback_.reset(); // never two at once
    readback_bytes_ = 0;
    if (const HRESULT result = create_readback_buffer(device_.get(), bytes, readback_); FAILED(result)) {
        return result;
    }
    readback_bytes_ = bytes;
    return S_OK;
}

HRESULT texture_reader_d3d12::read(ID3D12Resource* texture, bool is_cube_map, cpu_image& image,
                                   D3D12_RESOURCE_STATES state_before, D3D12_RESOURCE_STATES state_after)
{
    // Fails with E_INVALIDARG before any work when the queue or texture is missing.
    if (!queue_ || !texture) {
        return E_INVALIDARG;
    }
    // The device is taken from the queue once and kept for later reads.
    if (!device_) {
        if (const HRESULT result = queue_->GetDevice(IID_PPV_ARGS(device_.put())); FAILED(result)) {
            return result;
        }
    }
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    d3d12_readback_layout layout;
    if (const HRESULT result = layout_of(device_.get(), desc, layout); FAILED(result)) {
        return result;
    }
    D3D12_HEAP_PROPERTIES heap{};
    if (const HRESULT result = texture->GetHeapProperties(&heap, nullptr); FAILED(result)) {
        return result;
    }
    ID3D12Resource* readable = texture;
    // A texture already in a readback heap is mapped directly, with no commands recorded.
    if (heap.Type != D3D12_HEAP_TYPE_READBACK) {
        if (const HRESULT result = copy_to_readback(texture, desc, state_before, state_after, layout);
            FAILED(result)) {
            return result;
        }
        readable = readback_.get();
    }

    texture_metadata metadata;
    metadata.mip_levels = desc.MipLevels;
    metadata.format = static_cast<std::uint32_t>(desc.Format);
    switch (desc.Dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        metadata.width = desc.Width;
        metadata.height = 1;
        metadata.depth = 1;
        metadata.array_size = desc.DepthOrArraySize;
        metadata.dimension = texture_dimension::texture_1d;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        metadata.width = desc.Width;
        metadata.height = desc.Height;
        metadata.depth = 1;
        metadata.array_size = desc.DepthOrArraySize;
        // A Direct3D 12 description has no cube flag, so the caller says whether the texture is a
        // cube map.
        metadata.misc_flags = is_cube_map ? texture_misc_cube_map : 0;
        metadata.dimension = texture_dimension::texture_2d;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        metadata.width = desc.Width;
        metadata.height = desc.Height;
        metadata.depth = desc.DepthOrArraySize;
        metadata.array_size = 1;
        metadata.dimension = texture_dimension::texture_3d;
        break;
    default:
        return E_FAIL;
    }
    // A layout with no planes or no footprints would leave nothing to copy.
    if (layout.plane_count == 0 || layout.footprints.empty()) {
        return E_UNEXPECTED;
    }
    // The image is laid out from the metadata before any copy into it.
    if (const HRESULT result = image.reuse_or_initialize(metadata, 0); FAILED(result)) {
        return result;
    }
    const HRESULT result = copy_to_image(readable, desc, layout, image);
    if (FAILED(result)) {
        // A failed copy releases the image so it is not left half filled.
        image.release();
        return result;
    }
    return S_OK;
}

// Makes the command objects and buffer if needed, records the copies, runs them and waits until
// the fence shows they are done.
HRESULT texture_reader_d3d12::copy_to_readback(ID3D12Resource* texture, const D3D12_RESOURCE_DESC& desc,
                                               D3D12_RESOURCE_STATES state_before, D3D12_RESOURCE_STATES state_after,
                                               const d3d12_readback_layout& layout)
{
    if (const HRESULT result = create_commands(); FAILED(result)) {
        return result;
    }
    if (const HRESULT result = readback_buffer(layout.total_bytes); FAILED(result)) {
        return result;
    }
    com_ptr<ID3D12Resource> resolved;
    DXGI_FORMAT resolve_format = DXGI_FORMAT_UNKNOWN;
    // Only a multisampled texture gets a resolve target; for others resolved stays null and
    // record_copies copies the texture itself.
    if (desc.SampleDesc.Count > 1) {
        if (const HRESULT result = resolve_target(device_.get(), desc, resolved, resolve_format); FAILED(result)) {
            return result;
        }
    }
    // The previous read waited for its copy: nothing recorded with the allocator can still run.
    if (const HRESULT result = allocator_->Reset(); FAILED(result)) {
        return result;
    }
    // The list was left closed by create_commands or by the previous read, which is what Reset
    // expects.
    if (const HRESULT result = list_->Reset(allocator_.get(), nullptr); FAILED(result)) {
        return result;
    }
    record_copies(list_.get(), texture, resolved.get(), resolve_format, desc, state_before, state_after,
                  readback_.get(), layout);
    // A list that does not close never runs: waiting for its fence would never end.
    if (const HRESULT result = list_->Close(); FAILED(result)) {
        return result;
    }
    ID3D12CommandList* lists[] = {list_.get()};
    queue_->ExecuteCommandLists(1, lists);
    // Each read signals the next value: the third read on one reader signals 3.
    const UINT64 value = fence_value_ + 1;
    if (const HRESULT result = queue_->Signal(fence_.get(), value); FAILED(result)) {
        // Without the signal there is no telling when the list is done: the next read starts afresh.
        allocator_.reset();
        list_.reset();
        fence_.reset();
        return result;
    }
    // The stored value advances only after the signal was queued.
    fence_value_ = value;
    // A null event makes the call itself wait.
    if (FAILED(fence_->SetEventOnCompletion(value, nullptr))) {
        // When the blocking wait cannot be set up, the thread polls the fence, yielding between
        // checks.
        while (fence_->GetCompletedValue() < value) {
            std::this_thread::yield();
        }
    }
    return S_OK;
}

// A one-shot read: the temporary reader's device, command objects and buffer are dropped when the
// call returns.
HRESULT read_back_texture_d3d12(ID3D12CommandQueue* queue, ID3D12Resource* texture, bool is_cube_map,
                                cpu_image& image, D3D12_RESOURCE_STATES state_before,
                                D3D12_RESOURCE_STATES state_after)
{
    return texture_reader_d3d12(queue).read(texture, is_cube_map, image, state_before, state_after);
}

} // namespace corvanta::helper
