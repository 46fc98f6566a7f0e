/*
 * Carries out the immediate context's copies, uploads, maps and resolves directly on the CPU-side
 * memory of Direct3D 11 resources, so each call has finished when it returns. Every call first
 * checks the device, usage, subresource and sample count. A copy, upload or resolve that fails a
 * check is dropped without a report, while Map reports E_INVALIDARG. The context keeps no
 * reference count of its own; it counts on its device.
 */
#include "d3d11_objects.h"

#include "formats.h"
#include "texel_codec.h"

#include <cstring>

namespace corvanta_d3d {
namespace {

// The CPU access flags a map type demands; an unknown type gives 0, which Map refuses.
UINT needed_cpu_access(D3D11_MAP type)
{
    switch (type) {
    case D3D11_MAP_READ:
        return D3D11_CPU_ACCESS_READ;
    case D3D11_MAP_WRITE:
    case D3D11_MAP_WRITE_DISCARD:
        return D3D11_CPU_ACCESS_WRITE;
    case D3D11_MAP_READ_WRITE:
        return D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    }
    return 0;
}

// Describes one subresource for a resolve: its first slice's view read as `format`, with the
// memory's sample count and slice pitch.
target_surface surface_of(resource_memory& memory, UINT subresource, DXGI_FORMAT format)
{
    const auto& place = memory.place(subresource);
    return {view_of(memory, subresource), format, memory.shape().sample_count, place.slice_pitch};
}

} // namespace

HRESULT d3d11_context::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D11DeviceChild, ID3D11DeviceContext>(riid, static_cast<ID3D11DeviceContext*>(this), out)
               ? S_OK
               : no_interface(out);
}

// References are counted on the device, so a caller holding the context keeps the device alive,
// and the context never frees itself.
ULONG d3d11_context::AddRef()
{
    return device_.AddRef();
}

ULONG d3d11_context::Release()
{
    return device_.Release();
}

// Hands out the device with a new reference; a null out pointer is ignored.
void d3d11_context::GetDevice(ID3D11Device** device)
{
    if (device) {
        device_.AddRef();
        *device = &device_;
    }
}

void d3d11_context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    auto* to = resource_base_of(destination);
    auto* from = resource_base_of(source);
    // Drops the copy in any of these cases: either side is missing or belongs to another device,
    // both are the same resource, the destination is IMMUTABLE, or copy_compatible refuses the
    // shapes.
    if (!to || !from || to == from || &to->owner() != &device_ || &from->owner() != &device_ ||
        to->usage() == D3D11_USAGE_IMMUTABLE ||
        !copy_compatible(to->memory().shape(), from->memory().shape())) {
        return;
    }
    to->memory().copy_all_from(from->memory());
}

void d3d11_context::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                      const void* data, UINT row_pitch, UINT depth_pitch)
{
    auto* to = resource_base_of(destination);
    // Only DEFAULT resources take their contents this way: the CPU maps the others, or made them once.
    if (!to || !data || to->usage() != D3D11_USAGE_DEFAULT || subresource >= to->memory().subresource_count() ||
        to->memory().shape().sample_count != 1) {
        return;
    }
    const auto& place = to->memory().place(subresource);
    const auto first = view_of(to->memory(), subresource);
    // Without a box, the whole subresource is written: the first slice's width and height, and
    // every slice of its depth.
    UINT left = 0, top = 0, front = 0, width = first.width, height = first.height, depth = place.depth;
    if (box) {
        // An empty or inverted box, such as left 8 and right 8, writes nothing.
        if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front) {
            return;
        }
        left = box->left;
        top = box->top;
        front = box->front;
        width = box->right - box->left;
        height = box->bottom - box->top;
        depth = box->back - box->front;
    }
    if (to->memory().shape().is_buffer) {
        row_pitch = width; // a buffer is one row: the pitches do not apply
        height = 1;
    }
    // Each source row must hold the box's texels, so a box 8 texels wide in a 4-byte format needs
    // a row_pitch of at least 32. The depth pitch is checked only when more than one slice is
    // copied.
    if (row_pitch < std::size_t{width} * first.texel_bytes || front + depth > place.depth ||
        (depth > 1 && depth_pitch < std::size_t{row_pitch} * height)) {
        return;
    }
    // Source slice s starts s depth pitches past data and lands in destination slice front + s.
    for (UINT slice = 0; slice < depth; ++slice) {
        const texel_view from{static_cast<std::byte*>(const_cast<void*>(data)) + std::size_t{slice} * depth_pitch,
                              row_pitch, width, height, first.texel_bytes};
        copy_rect(view_of(to->memory(), subresource, front + slice), left, top, from, 0, 0, width, height);
    }
}

HRESULT d3d11_context::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                           D3D11_MAPPED_SUBRESOURCE* mapped)
{
    auto* mappable = resource_base_of(resource);
    if (!mappable || !mapped || subresource >= mappable->memory().subresource_count() ||
        mappable->memory().shape().sample_count != 1) {
        return E_INVALIDARG;
    }
    // The map type's access must be a subset of the access the resource was made with, and
    // WRITE_DISCARD is accepted only for DYNAMIC resources.
    const auto needed = needed_cpu_access(type);
    if (needed == 0 || (mappable->cpu_access() & needed) != needed ||
        (type == D3D11_MAP_WRITE_DISCARD && mappable->usage() != D3D11_USAGE_DYNAMIC)) {
        return E_INVALIDARG;
    }
    // The pointer goes straight into the resource's memory with its own pitches, so writes take
    // effect at once and Unmap has nothing to do.
    const auto& place = mappable->memory().place(subresource);
    mapped->pData = mappable->memory().data() + place.offset;
    mapped->RowPitch = static_cast<UINT>(place.row_pitch);
    mapped->DepthPitch = static_cast<UINT>(place.slice_pitch);
    return S_OK;
}

void d3d11_context::Unmap(ID3D11Resource*, UINT) {}

void d3d11_context::ResolveSubresource(ID3D11Resource* destination, UINT destination_subresource,
                                       ID3D11Resource* source, UINT source_subresource, DXGI_FORMAT format)
{
    auto* to = resource_base_of(destination);
    auto* from = resource_base_of(source);
    // A resolve the runtime refuses is dropped, as a refused copy is.
    if (!to || !from || &to->owner() != &device_ || &from->owner() != &device_ ||
        to->usage() != D3D11_USAGE_DEFAULT || to->memory().shape().is_buffer || from->memory().shape().is_buffer ||
        destination_subresource >= to->memory().subresource_count() ||
        source_subresource >= from->memory().subresource_count() || to->memory().shape().sample_count != 1 ||
        from->memory().shape().sample_count < 2 || !has_codec(format) ||
        !resolve_formats_fit(static_cast<DXGI_FORMAT>(to->memory().shape().format),
                             static_cast<DXGI_FORMAT>(from->memory().shape().format), format)) {
        return;
    }
    // Both sides are described in the resolve format, which resolve_formats_fit has matched
    // against the two resources' own formats.
    resolve(surface_of(to->memory(), destination_subresource, format),
            surface_of(from->memory(), source_subresource, format), format);
}

} // namespace corvanta_d3d
