#include "d3d11_objects.h"

#include <cstring>

namespace corvanta_d3d {
namespace {

// Only the stand-in's own textures ever reach the context; anything else is ignored like a bad call.
d3d11_texture* texture_of(ID3D11Resource* resource)
{
    return resource ? dynamic_cast<d3d11_texture*>(resource) : nullptr;
}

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

ULONG d3d11_context::AddRef()
{
    return device_.AddRef();
}

ULONG d3d11_context::Release()
{
    return device_.Release();
}

void d3d11_context::GetDevice(ID3D11Device** device)
{
    if (device) {
        device_.AddRef();
        *device = &device_;
    }
}

void d3d11_context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    auto* to = texture_of(destination);
    auto* from = texture_of(source);
    if (!to || !from || to == from || !copy_compatible(to->memory().shape(), from->memory().shape())) {
        return;
    }
    std::memcpy(to->memory().data(), from->memory().data(), to->memory().size());
}

void d3d11_context::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                      const void* data, UINT row_pitch, UINT)
{
    auto* to = texture_of(destination);
    if (!to || !data || subresource >= to->memory().subresource_count() || to->desc().SampleDesc.Count != 1) {
        return;
    }
    const auto target = view_of(to->memory(), subresource);
    UINT left = 0, top = 0, width = target.width, height = target.height;
    if (box) {
        if (box->right <= box->left || box->bottom <= box->top) {
            return;
        }
        left = box->left;
        top = box->top;
        width = box->right - box->left;
        height = box->bottom - box->top;
    }
    const texel_view from{static_cast<std::byte*>(const_cast<void*>(data)), row_pitch, width, height,
                          target.texel_bytes};
    if (row_pitch < std::size_t{width} * target.texel_bytes) {
        return;
    }
    copy_rect(target, left, top, from, 0, 0, width, height);
}

HRESULT d3d11_context::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                           D3D11_MAPPED_SUBRESOURCE* mapped)
{
    auto* texture = texture_of(resource);
    if (!texture || !mapped || subresource >= texture->memory().subresource_count() ||
        texture->desc().SampleDesc.Count != 1) {
        return E_INVALIDARG;
    }
    const auto needed = needed_cpu_access(type);
    if (needed == 0 || (texture->desc().CPUAccessFlags & needed) != needed) {
        return E_INVALIDARG;
    }
    const auto& place = texture->memory().place(subresource);
    mapped->pData = texture->memory().data() + place.offset;
    mapped->RowPitch = static_cast<UINT>(place.row_pitch);
    mapped->DepthPitch = static_cast<UINT>(place.bytes);
    return S_OK;
}

void d3d11_context::Unmap(ID3D11Resource*, UINT) {}

} // namespace corvanta_d3d
