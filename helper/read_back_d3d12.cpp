#include "helper/texture_readback.h"

#include "helper/d3d12_transition.h"
#include "helper/dxgi_format_info.h"
#include "platform/com_ptr.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace corvanta::helper {
namespace {

constexpr UINT max_subresources = 30720;

// Where each subresource lies in the readback buffer.
struct readback_layout {
    UINT plane_count = 0;
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> footprints;
    std::vector<UINT> row_counts;
    std::vector<UINT64> row_sizes;
    UINT64 total_bytes = 0;
};

HRESULT create_texture_like(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state,
                            com_ptr<ID3D12Resource>& texture)
{
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                     1, 1};
    return device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                           IID_PPV_ARGS(texture.put()));
}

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

// Records the resolve (for a multisampled texture) and the copies into a new readback buffer, runs them
// on `queue` and waits; `readback` then holds the texture's bytes as `layout` describes.
HRESULT record_readback_copy(ID3D12Device* device, ID3D12CommandQueue* queue, ID3D12Resource* texture,
                             const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state_before,
                             D3D12_RESOURCE_STATES state_after, com_ptr<ID3D12Resource>& readback,
                             readback_layout& layout)
{
    D3D12_FEATURE_DATA_FORMAT_INFO info{desc.Format, 0};
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_INFO, &info, sizeof info)) || info.PlaneCount == 0) {
        return E_INVALIDARG;
    }
    if (dxgi_format_info::is_depth_stencil(desc.Format) && info.PlaneCount > 1) {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    layout.plane_count = info.PlaneCount;

    D3D12_HEAP_PROPERTIES heap{};
    if (const HRESULT result = texture->GetHeapProperties(&heap, nullptr); FAILED(result)) {
        return result;
    }
    const UINT64 slices = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : desc.DepthOrArraySize;
    const UINT64 count = slices * desc.MipLevels * info.PlaneCount;
    if (count > max_subresources) {
        return E_UNEXPECTED;
    }
    const auto subresources = static_cast<UINT>(count);
    layout.footprints.resize(subresources);
    layout.row_counts.resize(subresources);
    layout.row_sizes.resize(subresources);
    device->GetCopyableFootprints(&desc, 0, subresources, 0, layout.footprints.data(), layout.row_counts.data(),
                                  layout.row_sizes.data(), &layout.total_bytes);

    if (heap.Type == D3D12_HEAP_TYPE_READBACK) {
        readback = com_ptr<ID3D12Resource>(texture);
        return S_OK;
    }

    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    com_ptr<ID3D12Fence> fence;
    if (HRESULT result = device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put()));
        FAILED(result)) {
        return result;
    }
    if (HRESULT result = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                                   IID_PPV_ARGS(list.put()));
        FAILED(result)) {
        return result;
    }
    if (HRESULT result = device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())); FAILED(result)) {
        return result;
    }

    ID3D12Resource* copy_source = texture;
    D3D12_RESOURCE_STATES source_before = state_before;
    D3D12_RESOURCE_STATES source_after = state_after;
    com_ptr<ID3D12Resource> resolved;
    if (desc.SampleDesc.Count > 1) {
        auto single = desc;
        single.SampleDesc = {1, 0};
        if (const HRESULT result = create_texture_like(device, single, D3D12_RESOURCE_STATE_RESOLVE_DEST, resolved);
            FAILED(result)) {
            return result;
        }
        auto format = static_cast<DXGI_FORMAT>(desc.Format);
        if (dxgi_format_info::is_typeless(format, true)) {
            format = static_cast<DXGI_FORMAT>(
                dxgi_format_info::typeless_to_float(dxgi_format_info::typeless_to_unorm(format)));
        }
        D3D12_FEATURE_DATA_FORMAT_SUPPORT support{format, D3D12_FORMAT_SUPPORT1_NONE, D3D12_FORMAT_SUPPORT2_NONE};
        if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof support)) ||
            (support.Support1 & D3D12_FORMAT_SUPPORT1_TEXTURE2D) == 0) {
            return E_FAIL;
        }
        // The texture passed in is resolved from its own state and put back; the copies then read the
        // resolved texture.
        if (state_before != D3D12_RESOURCE_STATE_RESOLVE_SOURCE) {
            const auto barrier = transition(texture, state_before, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
            list->ResourceBarrier(1, &barrier);
        }
        for (UINT item = 0; item < desc.DepthOrArraySize; ++item) {
            for (UINT level = 0; level < desc.MipLevels; ++level) {
                const UINT index = level + item * desc.MipLevels;
                list->ResolveSubresource(resolved.get(), index, texture, index, format);
            }
        }
        if (state_after != D3D12_RESOURCE_STATE_RESOLVE_SOURCE) {
            const auto barrier = transition(texture, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, state_after);
            list->ResourceBarrier(1, &barrier);
        }
        copy_source = resolved.get();
        source_before = D3D12_RESOURCE_STATE_RESOLVE_DEST;
        source_after = D3D12_RESOURCE_STATE_COPY_SOURCE;
    }

    if (const HRESULT result = create_readback_buffer(device, layout.total_bytes, readback); FAILED(result)) {
        return result;
    }
    if (source_before != D3D12_RESOURCE_STATE_COPY_SOURCE) {
        const auto barrier = transition(copy_source, source_before, D3D12_RESOURCE_STATE_COPY_SOURCE);
        list->ResourceBarrier(1, &barrier);
    }
    for (UINT index = 0; index < subresources; ++index) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = readback.get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = layout.footprints[index];
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = copy_source;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = index;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    if (source_after != D3D12_RESOURCE_STATE_COPY_SOURCE) {
        const auto barrier = transition(copy_source, D3D12_RESOURCE_STATE_COPY_SOURCE, source_after);
        list->ResourceBarrier(1, &barrier);
    }
    // A list that does not close never runs: waiting for its fence would never end.
    if (const HRESULT result = list->Close(); FAILED(result)) {
        return result;
    }
    ID3D12CommandList* lists[] = {list.get()};
    queue->ExecuteCommandLists(1, lists);
    if (const HRESULT result = queue->Signal(fence.get(), 1); FAILED(result)) {
        return result;
    }
    while (fence->GetCompletedValue() == 0) {
        std::this_thread::yield();
    }
    return S_OK;
}

// Copies one subresource's rows (all its depth slices) from the buffer into the image.
HRESULT copy_rows(const std::byte* buffer, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint, UINT rows,
                  UINT64 row_size, std::byte* destination, const image_record& image, const cpu_image& whole)
{
    const auto* block_end = whole.pixel_block() + whole.pixel_bytes();
    const auto bytes = static_cast<std::size_t>(std::min<UINT64>(row_size, image.row_pitch));
    for (UINT z = 0; z < footprint.Footprint.Depth; ++z) {
        for (UINT row = 0; row < rows; ++row) {
            auto* target = destination + z * image.slice_pitch + row * image.row_pitch;
            if (target < whole.pixel_block() || target + bytes > block_end) {
                return E_FAIL;
            }
            std::memcpy(target,
                        buffer + footprint.Offset + UINT64{z} * footprint.Footprint.RowPitch * rows +
                            UINT64{row} * footprint.Footprint.RowPitch,
                        bytes);
        }
    }
    return S_OK;
}

HRESULT copy_to_image(ID3D12Resource* readback, const D3D12_RESOURCE_DESC& desc, const readback_layout& layout,
                      cpu_image& image)
{
    const D3D12_RANGE read{0, static_cast<SIZE_T>(layout.total_bytes)};
    void* mapped = nullptr;
    if (FAILED(readback->Map(0, &read, &mapped)) || !mapped) {
        return E_FAIL;
    }
    HRESULT result = S_OK;
    const UINT slices = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : desc.DepthOrArraySize;
    for (UINT plane = 0; plane < layout.plane_count && SUCCEEDED(result); ++plane) {
        for (UINT item = 0; item < slices && SUCCEEDED(result); ++item) {
            for (UINT level = 0; level < desc.MipLevels && SUCCEEDED(result); ++level) {
                const UINT index = level + item * desc.MipLevels + plane * desc.MipLevels * slices;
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
                    destination += found->row_pitch * layout.row_counts[first_plane];
                }
                result = copy_rows(static_cast<const std::byte*>(mapped), layout.footprints[index],
                                   layout.row_counts[index], layout.row_sizes[index], destination, *found, image);
            }
        }
    }
    const D3D12_RANGE nothing_written{0, 0};
    readback->Unmap(0, &nothing_written);
    return result;
}

} // namespace

HRESULT read_back_texture_d3d12(ID3D12CommandQueue* queue, ID3D12Resource* texture, bool is_cube_map,
                                cpu_image& image, D3D12_RESOURCE_STATES state_before,
                                D3D12_RESOURCE_STATES state_after)
{
    if (!queue || !texture) {
        return E_INVALIDARG;
    }
    com_ptr<ID3D12Device> device;
    if (const HRESULT result = queue->GetDevice(IID_PPV_ARGS(device.put())); FAILED(result)) {
        return result;
    }
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();

    com_ptr<ID3D12Resource> readback;
    readback_layout layout;
    if (const HRESULT result =
            record_readback_copy(device.get(), queue, texture, desc, state_before, state_after, readback, layout);
        FAILED(result)) {
        return result;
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
    if (layout.plane_count == 0 || layout.footprints.empty()) {
        return E_UNEXPECTED;
    }
    if (const HRESULT result = image.initialize(metadata, 0); FAILED(result)) {
        return result;
    }
    const HRESULT result = copy_to_image(readback.get(), desc, layout, image);
    if (FAILED(result)) {
        image.release();
        return result;
    }
    return S_OK;
}

} // namespace corvanta::helper
