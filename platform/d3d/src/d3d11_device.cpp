#include "d3d11_objects.h"

#include "dxgi_objects.h"

#include <algorithm>

namespace corvanta_d3d {
namespace {

resource_shape shape_of(const D3D11_TEXTURE2D_DESC& desc)
{
    resource_shape shape;
    shape.api = 11;
    shape.width = desc.Width;
    shape.height = desc.Height;
    shape.array_size = desc.ArraySize;
    shape.mip_levels = desc.MipLevels;
    shape.format = desc.Format;
    shape.sample_count = desc.SampleDesc.Count;
    shape.sample_quality = desc.SampleDesc.Quality;
    shape.api_fields[0] = desc.Usage;
    shape.api_fields[1] = desc.BindFlags;
    shape.api_fields[2] = desc.CPUAccessFlags;
    shape.api_fields[3] = desc.MiscFlags;
    return shape;
}

D3D11_TEXTURE2D_DESC desc_of(const resource_shape& shape)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(shape.width);
    desc.Height = shape.height;
    desc.MipLevels = shape.mip_levels;
    desc.ArraySize = shape.array_size;
    desc.Format = static_cast<DXGI_FORMAT>(shape.format);
    desc.SampleDesc = {shape.sample_count, shape.sample_quality};
    desc.Usage = static_cast<D3D11_USAGE>(shape.api_fields[0]);
    desc.BindFlags = shape.api_fields[1];
    desc.CPUAccessFlags = shape.api_fields[2];
    desc.MiscFlags = shape.api_fields[3];
    return desc;
}

bool valid_usage(const D3D11_TEXTURE2D_DESC& desc)
{
    switch (desc.Usage) {
    case D3D11_USAGE_DEFAULT:
        // Only single-sample textures without mips can be shared between devices.
        return (desc.MiscFlags & D3D11_RESOURCE_MISC_SHARED) == 0 || (desc.MipLevels == 1 && desc.SampleDesc.Count == 1);
    case D3D11_USAGE_IMMUTABLE:
        return desc.CPUAccessFlags == 0;
    case D3D11_USAGE_DYNAMIC:
        return desc.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE && desc.MipLevels == 1;
    case D3D11_USAGE_STAGING:
        return desc.BindFlags == 0 && desc.CPUAccessFlags != 0 && (desc.MiscFlags & D3D11_RESOURCE_MISC_SHARED) == 0;
    }
    return false;
}

} // namespace

HRESULT d3d11_device::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D11Device>(riid, static_cast<ID3D11Device*>(this), out) ? S_OK : no_interface(out);
}

HRESULT d3d11_device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                      ID3D11Texture2D** texture)
{
    if (!desc) {
        return E_INVALIDARG;
    }
    auto settled = *desc;
    if (settled.MipLevels == 0) {
        settled.MipLevels = full_mip_chain(settled.Width, settled.Height);
    }
    if (!valid_usage(settled) || (settled.Usage == D3D11_USAGE_IMMUTABLE && !initial_data) ||
        (settled.SampleDesc.Count > 1 && settled.MipLevels != 1)) {
        return E_INVALIDARG;
    }
    const auto shape = shape_of(settled);
    if (!can_hold(shape)) {
        return E_INVALIDARG;
    }
    const bool shared = (settled.MiscFlags & D3D11_RESOURCE_MISC_SHARED) != 0;
    auto memory = resource_memory::create(shape, adapter_, shared);
    if (!memory) {
        return E_OUTOFMEMORY;
    }
    if (initial_data) {
        for (UINT sub = 0; sub < memory->subresource_count(); ++sub) {
            const auto& data = initial_data[sub];
            if (!data.pSysMem) {
                return E_INVALIDARG;
            }
            const auto target = view_of(*memory, sub);
            texel_view from = target;
            from.base = static_cast<std::byte*>(const_cast<void*>(data.pSysMem));
            from.row_pitch = data.SysMemPitch;
            if (data.SysMemPitch < target.width * target.texel_bytes) {
                return E_INVALIDARG;
            }
            copy_rect(target, 0, 0, from, 0, 0, target.width, target.height);
        }
    }
    if (!texture) {
        return S_FALSE; // the description was valid
    }
    *texture = make_object<d3d11_texture>(com_ptr<d3d11_device>(this), settled, std::move(memory)).detach();
    return S_OK;
}

HRESULT d3d11_device::OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource)
{
    if (!resource) {
        return E_INVALIDARG;
    }
    *resource = nullptr;
    const auto id = reinterpret_cast<std::uintptr_t>(shared_handle);
    if (id == 0) {
        return E_INVALIDARG;
    }
    auto memory = resource_memory::open_shared(id);
    if (!memory || memory->shape().api != 11 || memory->shape().is_buffer || !same_luid(memory->adapter(), adapter_)) {
        return E_INVALIDARG;
    }
    const auto desc = desc_of(memory->shape());
    return hand_out(make_object<d3d11_texture>(com_ptr<d3d11_device>(this), desc, std::move(memory)), riid, resource);
}

void d3d11_device::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context) {
        context_.AddRef();
        *context = &context_;
    }
}

HRESULT d3d11_texture::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    const bool found =
        offer<IUnknown, ID3D11DeviceChild, ID3D11Resource, ID3D11Texture2D>(riid, static_cast<ID3D11Texture2D*>(this),
                                                                          out) ||
        offer<IDXGIObject, IDXGIResource>(riid, static_cast<IDXGIResource*>(this), out);
    return found ? S_OK : no_interface(out);
}

void d3d11_texture::GetDevice(ID3D11Device** device)
{
    if (device) {
        *device = com_ptr<ID3D11Device>(device_.get()).detach();
    }
}

void d3d11_texture::GetType(D3D11_RESOURCE_DIMENSION* dimension)
{
    if (dimension) {
        *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
}

void d3d11_texture::GetDesc(D3D11_TEXTURE2D_DESC* desc)
{
    if (desc) {
        *desc = desc_;
    }
}

HRESULT d3d11_texture::GetSharedHandle(HANDLE* shared_handle)
{
    if (!shared_handle) {
        return E_INVALIDARG;
    }
    const auto id = memory_->shared_id();
    *shared_handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(id));
    return id == 0 ? E_INVALIDARG : S_OK;
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

extern "C" HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE, UINT,
                                     const D3D_FEATURE_LEVEL* feature_levels, UINT level_count, UINT sdk_version,
                                     ID3D11Device** device, D3D_FEATURE_LEVEL* chosen_level,
                                     ID3D11DeviceContext** context)
{
    if (sdk_version != D3D11_SDK_VERSION) {
        return E_INVALIDARG;
    }
    if (adapter ? driver_type != D3D_DRIVER_TYPE_UNKNOWN : driver_type != D3D_DRIVER_TYPE_HARDWARE) {
        return E_INVALIDARG;
    }
    const auto* facts = adapter_of(adapter);
    if (!facts) {
        return E_INVALIDARG;
    }
    // The stand-in does everything up to 11_0: the first requested level at or below it is granted.
    D3D_FEATURE_LEVEL granted = D3D_FEATURE_LEVEL_11_0;
    if (feature_levels && level_count > 0) {
        const auto* end = feature_levels + level_count;
        const auto* usable = std::find_if(feature_levels, end, [](D3D_FEATURE_LEVEL level) {
            return level <= D3D_FEATURE_LEVEL_11_0 && level >= D3D_FEATURE_LEVEL_10_0;
        });
        if (usable == end) {
            return E_INVALIDARG;
        }
        granted = *usable;
    }
    if (chosen_level) {
        *chosen_level = granted;
    }
    auto made = make_object<d3d11_device>(facts->luid);
    if (context) {
        made->GetImmediateContext(context);
    }
    if (device) {
        *device = made.detach();
    }
    return S_OK;
}
