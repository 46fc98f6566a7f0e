/*
 * Creates Direct3D 11 devices, their buffers and their 1D, 2D and 3D textures, and opens 2D
 * textures shared by another device. Each Create call first settles the description, so a
 * MipLevels of 0 becomes the full chain. make_memory then checks it, allocates a resource_memory
 * tagged with the device's adapter LUID and copies any initial data; only after that is the memory
 * wrapped in a COM object. The usage fields are kept in the shape, so OpenSharedResource can
 * rebuild a 2D description from the shared memory alone. D3D11CreateDevice picks the adapter and
 * feature level and hands out the device and its immediate context.
 */
#include "d3d11_objects.h"

#include "dxgi_objects.h"

#include <algorithm>
#include <cstring>

namespace corvanta_d3d {
namespace {

// The description fields that valid_usage judges, gathered alike for buffers and all texture
// kinds; buffers pass one mip and one sample.
struct usage_facts {
    D3D11_USAGE usage;
    UINT bind;
    UINT cpu;
    UINT misc;
    UINT mips;
    UINT samples;
};

// The rules a Direct3D 11 description must keep: CPU reads only on STAGING resources, which bind to
// nothing; CPU writes only on DYNAMIC or STAGING ones; a DYNAMIC resource is written by the CPU only and
// is no pipeline output; the shared flag only on single-sample 2D textures without mips and without
// any CPU access.
bool valid_usage(const usage_facts& facts, bool is_texture_2d)
{
    // The shared flag is checked first, and after it any CPU flag other than READ and WRITE fails.
    // A DYNAMIC resource also needs exactly one mip, and a usage outside the four named ones
    // fails.
    const bool shared = (facts.misc & D3D11_RESOURCE_MISC_SHARED) != 0;
    if (shared && (!is_texture_2d || facts.cpu != 0 || facts.mips != 1 || facts.samples != 1)) {
        return false;
    }
    if ((facts.cpu & ~UINT{D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE}) != 0) {
        return false;
    }
    switch (facts.usage) {
    case D3D11_USAGE_DEFAULT:
    case D3D11_USAGE_IMMUTABLE:
        return facts.cpu == 0;
    case D3D11_USAGE_DYNAMIC:
        return facts.cpu == D3D11_CPU_ACCESS_WRITE && facts.mips == 1 &&
               (facts.bind & D3D11_BIND_RENDER_TARGET) == 0;
    case D3D11_USAGE_STAGING:
        return facts.bind == 0 && facts.cpu != 0;
    }
    return false;
}

// Records a texture description as a shape. dimension is 2, 3 or 4 as passed by CreateTexture1D,
// 2D and 3D, and the usage, bind, CPU and misc fields go into api_fields in the order desc_2d_of
// reads them back.
resource_shape texture_shape(UINT dimension, UINT width, UINT height, UINT depth, UINT array_size, UINT mips,
                             DXGI_FORMAT format, DXGI_SAMPLE_DESC samples, const usage_facts& facts)
{
    resource_shape shape;
    shape.api = 11;
    shape.dimension = dimension;
    shape.width = width;
    shape.height = height;
    shape.depth = depth;
    shape.array_size = array_size;
    shape.mip_levels = mips;
    shape.format = format;
    shape.sample_count = samples.Count;
    shape.sample_quality = samples.Quality;
    shape.api_fields[0] = facts.usage;
    shape.api_fields[1] = facts.bind;
    shape.api_fields[2] = facts.cpu;
    shape.api_fields[3] = facts.misc;
    return shape;
}

D3D11_TEXTURE2D_DESC desc_2d_of(const resource_shape& shape)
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

// Copies the caller's initial contents (one entry per subresource) into new memory.
HRESULT fill(resource_memory& memory, const D3D11_SUBRESOURCE_DATA* initial_data)
{
    // initial_data must hold one entry per subresource, read in subresource order; any entry
    // without data fails the whole creation.
    for (UINT sub = 0; sub < memory.subresource_count(); ++sub) {
        const auto& data = initial_data[sub];
        const auto& place = memory.place(sub);
        if (!data.pSysMem) {
            return E_INVALIDARG;
        }
        // A buffer takes its whole size from its entry, and the pitches are ignored.
        if (memory.shape().is_buffer) {
            std::memcpy(memory.data(), data.pSysMem, memory.size());
            continue;
        }
        const auto first = view_of(memory, sub);
        // Each source row must hold a full row of the subresource's first slice. The slice pitch
        // matters only for subresources with more than one slice.
        if (data.SysMemPitch < first.width * first.texel_bytes ||
            (place.depth > 1 && data.SysMemSlicePitch < data.SysMemPitch * place.height)) {
            return E_INVALIDARG;
        }
        for (std::uint32_t slice = 0; slice < place.depth; ++slice) {
            const auto target = view_of(memory, sub, slice);
            texel_view from = target;
            from.base = static_cast<std::byte*>(const_cast<void*>(data.pSysMem)) +
                        std::size_t{slice} * data.SysMemSlicePitch;
            from.row_pitch = data.SysMemPitch;
            copy_rect(target, 0, 0, from, 0, 0, target.width, target.height);
        }
    }
    return S_OK;
}

// The memory for a checked description, filled when initial data is given; the failure otherwise.
HRESULT make_memory(const resource_shape& shape, LUID adapter, const usage_facts& facts,
                    const D3D11_SUBRESOURCE_DATA* initial_data, std::shared_ptr<resource_memory>& memory)
{
    // Dimension 3 without the buffer flag is a 2D texture, the only kind that may be shared.
    // IMMUTABLE needs initial data, as nothing can write it later.
    if (!valid_usage(facts, shape.dimension == 3 && !shape.is_buffer) ||
        (facts.usage == D3D11_USAGE_IMMUTABLE && !initial_data) || !can_hold(shape)) {
        return E_INVALIDARG;
    }
    memory = resource_memory::create(shape, adapter, (facts.misc & D3D11_RESOURCE_MISC_SHARED) != 0);
    if (!memory) {
        return E_OUTOFMEMORY;
    }
    return initial_data ? fill(*memory, initial_data) : S_OK;
}

// A requested count of 0 means the full chain for this size; the stored description and the usage
// checks see the settled count.
UINT settled_mips(UINT requested, UINT width, UINT height, UINT depth)
{
    return requested == 0 ? full_mip_chain(width, height, depth) : requested;
}

// The resource for a settled description handed out through `out`; S_FALSE when the caller only asked
// whether the description is valid.
template <class Object, class Interface, class Desc>
HRESULT make_resource(d3d11_device* device, LUID adapter, const resource_shape& shape, const usage_facts& facts,
                      const D3D11_SUBRESOURCE_DATA* initial_data, const Desc& desc, Interface** out)
{
    // The memory is made and filled before out is looked at, so a null out still runs every check,
    // including those on initial data, and then drops the memory.
    std::shared_ptr<resource_memory> memory;
    if (const auto failed = make_memory(shape, adapter, facts, initial_data, memory); FAILED(failed)) {
        return failed;
    }
    if (!out) {
        return S_FALSE;
    }
    *out = make_object<Object>(com_ptr<d3d11_device>(device), desc, std::move(memory)).detach();
    return S_OK;
}

} // namespace

// Null for a null pointer or for a resource that is not a d3d11_resource_base; every caller treats
// that as a refused argument.
d3d11_resource_base* resource_base_of(ID3D11Resource* resource)
{
    return resource ? dynamic_cast<d3d11_resource_base*>(resource) : nullptr;
}

template <class Interface, class Desc, D3D11_RESOURCE_DIMENSION Dimension, class... More>
HRESULT d3d11_resource<Interface, Desc, Dimension, More...>::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    bool found = offer<IUnknown, ID3D11DeviceChild, ID3D11Resource, Interface>(riid, static_cast<Interface*>(this), out);
    // Only the 2D texture, the one instantiation with an extra interface, also answers IDXGIObject
    // and IDXGIResource.
    if constexpr (sizeof...(More) > 0) {
        found = found || offer<IDXGIObject, IDXGIResource>(riid, static_cast<IDXGIResource*>(this), out);
    }
    return found ? S_OK : no_interface(out);
}

template <class Interface, class Desc, D3D11_RESOURCE_DIMENSION Dimension, class... More>
HRESULT d3d11_resource<Interface, Desc, Dimension, More...>::GetSharedHandle(HANDLE* shared_handle)
    requires(sizeof...(More) > 0)
{
    if (!shared_handle) {
        return E_INVALIDARG;
    }
    // The handle is the memory's shared id as a pointer-sized number; an id of 0 is still stored
    // but reported as E_INVALIDARG.
    const auto id = memory_->shared_id();
    *shared_handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(id));
    return id == 0 ? E_INVALIDARG : S_OK;
}

template class d3d11_resource<ID3D11Buffer, D3D11_BUFFER_DESC, D3D11_RESOURCE_DIMENSION_BUFFER>;
template class d3d11_resource<ID3D11Texture1D, D3D11_TEXTURE1D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE1D>;
template class d3d11_resource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                              IDXGIResource>;
template class d3d11_resource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE3D>;

HRESULT d3d11_device::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // The device answers both the ID3D11Device chain and the DXGI device chain, each through its
    // own base pointer.
    return offer<IUnknown, ID3D11Device>(riid, static_cast<ID3D11Device*>(this), out) ||
                   offer<IDXGIObject, IDXGIDevice>(riid, static_cast<IDXGIDevice*>(this), out)
               ? S_OK
               : no_interface(out);
}

// Looks the adapter up again by the LUID the device was made with; E_FAIL when no adapter has it.
HRESULT d3d11_device::GetAdapter(IDXGIAdapter** adapter)
{
    if (!adapter) {
        return E_INVALIDARG;
    }
    *adapter = adapter_with_luid(adapter_).detach();
    return *adapter ? S_OK : E_FAIL;
}

HRESULT d3d11_device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                   ID3D11Buffer** buffer)
{
    // Constant buffers come in whole 16-byte registers.
    if (!desc || desc->ByteWidth == 0 ||
        ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0 && desc->ByteWidth % 16 != 0) ||
        (desc->BindFlags & D3D11_BIND_RENDER_TARGET) != 0) {
        return E_INVALIDARG;
    }
    // A buffer's shape is only its byte width with the buffer flag. A zero width, a render-target
    // bind, or a constant buffer whose size is not a multiple of 16, such as 20, was refused
    // above.
    resource_shape shape;
    shape.api = 11;
    shape.is_buffer = 1;
    shape.width = desc->ByteWidth;
    const usage_facts facts{desc->Usage, desc->BindFlags, desc->CPUAccessFlags, desc->MiscFlags, 1, 1};
    return make_resource<d3d11_buffer>(this, adapter_, shape, facts, initial_data, *desc, buffer);
}

HRESULT d3d11_device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                      ID3D11Texture1D** texture)
{
    if (!desc) {
        return E_INVALIDARG;
    }
    auto settled = *desc;
    settled.MipLevels = settled_mips(settled.MipLevels, settled.Width, 1, 1);
    const usage_facts facts{settled.Usage, settled.BindFlags, settled.CPUAccessFlags, settled.MiscFlags,
                            settled.MipLevels, 1};
    const auto shape = texture_shape(2, settled.Width, 1, 1, settled.ArraySize, settled.MipLevels, settled.Format,
                                     {1, 0}, facts);
    return make_resource<d3d11_texture_1d>(this, adapter_, shape, facts, initial_data, settled, texture);
}

HRESULT d3d11_device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                      ID3D11Texture2D** texture)
{
    if (!desc) {
        return E_INVALIDARG;
    }
    auto settled = *desc;
    settled.MipLevels = settled_mips(settled.MipLevels, settled.Width, settled.Height, 1);
    // Mips are settled first, so a multisample description with MipLevels 0 passes only when its
    // full chain has one level. A cube texture needs whole sets of six faces, such as ArraySize 6
    // or 12.
    if ((settled.SampleDesc.Count > 1 && settled.MipLevels != 1) ||
        ((settled.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0 && settled.ArraySize % 6 != 0)) {
        return E_INVALIDARG;
    }
    const usage_facts facts{settled.Usage, settled.BindFlags, settled.CPUAccessFlags, settled.MiscFlags,
                            settled.MipLevels, settled.SampleDesc.Count};
    const auto shape = texture_shape(3, settled.Width, settled.Height, 1, settled.ArraySize, settled.MipLevels,
                                     settled.Format, settled.SampleDesc, facts);
    return make_resource<d3d11_texture>(this, adapter_, shape, facts, initial_data, settled, texture);
}

HRESULT d3d11_device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                      ID3D11Texture3D** texture)
{
    if (!desc) {
        return E_INVALIDARG;
    }
    auto settled = *desc;
    settled.MipLevels = settled_mips(settled.MipLevels, settled.Width, settled.Height, settled.Depth);
    // A 3D texture has no array, so the shape's array size is 1 and it is single-sample.
    const usage_facts facts{settled.Usage, settled.BindFlags, settled.CPUAccessFlags, settled.MiscFlags,
                            settled.MipLevels, 1};
    const auto shape = texture_shape(4, settled.Width, settled.Height, settled.Depth, 1, settled.MipLevels,
                                     settled.Format, {1, 0}, facts);
    return make_resource<d3d11_texture_3d>(this, adapter_, shape, facts, initial_data, settled, texture);
}

HRESULT d3d11_device::OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource)
{
    if (!resource) {
        return E_INVALIDARG;
    }
    *resource = nullptr;
    // The handle carries the shared id that GetSharedHandle gave out; *resource was nulled first,
    // so every failure leaves it null.
    const auto id = reinterpret_cast<std::uintptr_t>(shared_handle);
    if (id == 0) {
        return E_INVALIDARG;
    }
    auto memory = resource_memory::open_shared(id);
    // Shared memory is accepted only as a Direct3D 11 2D texture made on this device's adapter;
    // memory of another adapter is refused, even when its id is valid.
    if (!memory || memory->shape().api != 11 || memory->shape().is_buffer || memory->shape().dimension != 3 ||
        !same_luid(memory->adapter(), adapter_)) {
        return E_INVALIDARG;
    }
    // The opener gets the creator's usage, bind, CPU and misc flags, read back from the stored
    // shape.
    const auto desc = desc_2d_of(memory->shape());
    // The new texture is handed out as the interface riid names; an interface it lacks gives
    // E_NOINTERFACE.
    return hand_out(make_object<d3d11_texture>(com_ptr<d3d11_device>(this), desc, std::move(memory)), riid, resource);
}

void d3d11_device::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context) {
        context_.AddRef();
        *context = &context_;
    }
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
    // With an explicit adapter the driver type must be UNKNOWN, and without one it must be
    // HARDWARE; any other pairing fails.
    if (adapter ? driver_type != D3D_DRIVER_TYPE_UNKNOWN : driver_type != D3D_DRIVER_TYPE_HARDWARE) {
        return E_INVALIDARG;
    }
    // The device keeps the LUID from these adapter facts; no facts fails the call.
    const auto* facts = adapter_of(adapter);
    if (!facts) {
        return E_INVALIDARG;
    }
    // The stand-in does everything up to 11_0: the first requested level at or below it is granted.
    D3D_FEATURE_LEVEL granted = D3D_FEATURE_LEVEL_11_0;
    // The first listed level from 10_0 to 11_0 wins, so {11_0, 10_0} grants 11_0 and {10_0, 11_0}
    // grants 10_0. A list with no level in that range fails, and a null list or a count of 0
    // grants 11_0.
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
    // chosen_level is written even when neither the device nor the context is asked for.
    if (chosen_level) {
        *chosen_level = granted;
    }
    auto made = make_object<d3d11_device>(facts->luid);
    // A context handed out holds its own reference on the device, through the forwarding AddRef.
    if (context) {
        made->GetImmediateContext(context);
    }
    if (device) {
        *device = made.detach();
    }
    return S_OK;
}
