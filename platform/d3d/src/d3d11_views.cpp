/*
 * Creates the device's views, shaders, input layouts and sampler states after checking their
 * descriptions, and answers interface queries for input layouts and samplers. Each Create method
 * validates its arguments first and returns E_INVALIDARG on any rejection. A null output pointer
 * after passing validation gives S_FALSE and creates nothing. Otherwise the object is built
 * holding a counted reference to this device and detached into the out parameter. Views are
 * accepted only on 2D textures and take the texture's shared memory and a resolved format, while
 * shaders and input layouts are tied to a twin looked up from the byte code.
 */
#include "d3d11_views.h"

#include "formats.h"

#include <strings.h>

namespace corvanta_d3d {
namespace {

// Buffers, 1D and 3D textures and objects of any other class all give null here, so every view
// creation below rejects them.
d3d11_texture* texture_2d_of(ID3D11Resource* resource)
{
    return resource ? dynamic_cast<d3d11_texture*>(resource) : nullptr;
}

bool known_address_mode(UINT mode)
{
    // Accepts every value from WRAP to BORDER inclusive; zero and anything past BORDER fail.
    return mode >= D3D11_TEXTURE_ADDRESS_WRAP && mode <= D3D11_TEXTURE_ADDRESS_BORDER;
}

bool known_filter(UINT filter)
{
    // Apart from the anisotropic value, a filter passes only if it is no greater than 0x15 and
    // sets no bit outside 0x15. For example 0x11 passes, while 0x02 fails because its bit lies
    // outside the mask.
    return filter == D3D11_FILTER_ANISOTROPIC || (filter <= 0x15 && (filter & ~0x15u) == 0);
}

} // namespace

HRESULT d3d11_input_layout::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // A request for any interface not listed goes to no_interface, whose result is returned as the
    // HRESULT.
    return offer<IUnknown, ID3D11DeviceChild, ID3D11InputLayout>(riid, static_cast<ID3D11InputLayout*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT d3d11_sampler::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D11DeviceChild, ID3D11SamplerState>(riid, static_cast<ID3D11SamplerState*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT d3d11_device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view)
{
    auto* texture = texture_2d_of(resource);
    // The texture must carry the shader-resource bind flag and be single-sampled; multisampled
    // textures cannot be viewed for sampling.
    if (!texture || (texture->desc().BindFlags & D3D11_BIND_SHADER_RESOURCE) == 0 ||
        texture->desc().SampleDesc.Count != 1) {
        return E_INVALIDARG;
    }
    DXGI_FORMAT format = texture->desc().Format;
    if (desc) {
        // A description may only select a 2D view that starts at mip 0 and whose format is in the
        // texture's family. MipLevels of ~0u means all levels; otherwise it must be between 1 and
        // the texture's count. With a 4-level texture, 4 and ~0u pass but 5 and 0 fail.
        if (desc->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D || desc->Texture2D.MostDetailedMip != 0 ||
            desc->Texture2D.MipLevels == 0 ||
            (desc->Texture2D.MipLevels != ~0u && desc->Texture2D.MipLevels > texture->desc().MipLevels) ||
            !same_format_family(desc->Format, format)) {
            return E_INVALIDARG;
        }
        // The view's own format replaces the texture's, so a typed view of a typeless texture
        // passes the codec check below.
        format = desc->Format;
    }
    if (!has_codec(format)) {
        return E_INVALIDARG; // a typeless texture needs a typed view
    }
    // A null view pointer only asks whether creation would succeed; the full validation above has
    // already run.
    if (!view) {
        return S_FALSE;
    }
    *view = make_object<d3d11_shader_resource_view>(com_ptr<d3d11_device>(this), com_ptr<ID3D11Resource>(resource),
                                                    texture->shared_memory(), format)
                .detach();
    return S_OK;
}

HRESULT d3d11_device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                             ID3D11RenderTargetView** view)
{
    auto* texture = texture_2d_of(resource);
    // Any description is refused, so only the default view exists. The texture needs the
    // render-target bind flag, a single array slice and a format with a codec.
    if (desc || !texture || (texture->desc().BindFlags & D3D11_BIND_RENDER_TARGET) == 0 ||
        texture->desc().ArraySize != 1 || !has_codec(texture->desc().Format)) {
        return E_INVALIDARG;
    }
    if (!view) {
        return S_FALSE;
    }
    *view = make_object<d3d11_render_target_view>(com_ptr<d3d11_device>(this), com_ptr<ID3D11Resource>(resource),
                                                  texture->shared_memory(), texture->desc().Format)
                .detach();
    return S_OK;
}

HRESULT d3d11_device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byte_code,
                                        SIZE_T byte_code_size, ID3D11InputLayout** layout)
{
    // The byte code must belong to a known vertex shader before any element is looked at;
    // otherwise there is nothing to match against.
    const auto* shader = twin_of_byte_code(byte_code, byte_code_size, shader_stage::vertex);
    if (!elements || !shader) {
        return E_INVALIDARG;
    }
    // The layout must give the shader's input from slot 0, per vertex.
    for (UINT i = 0; i < count; ++i) {
        const auto& element = elements[i];
        // Only the element naming the shader's single input semantic, compared case-insensitively,
        // at index 0 matters. The first such element decides the result and all others are
        // ignored. A count of 0, or no matching element, falls through to E_INVALIDARG.
        if (element.SemanticName && strcasecmp(element.SemanticName, shader->input_semantic) == 0 &&
            element.SemanticIndex == 0) {
            if (element.InputSlot != 0 || element.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA ||
                !is_vertex_element_format(element.Format)) {
                return E_INVALIDARG;
            }
            if (!layout) {
                return S_FALSE;
            }
            *layout = make_object<d3d11_input_layout>(com_ptr<d3d11_device>(this), *shader, element.Format,
                                                      element.AlignedByteOffset)
                          .detach();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT d3d11_device::CreateVertexShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                         ID3D11VertexShader** shader)
{
    const auto* twin = twin_of_byte_code(byte_code, size, shader_stage::vertex);
    // Class linkage is not supported, so any non-null linkage is rejected even for valid byte
    // code.
    if (!twin || linkage) {
        return E_INVALIDARG;
    }
    if (!shader) {
        return S_FALSE;
    }
    *shader = make_object<d3d11_vertex_shader>(com_ptr<d3d11_device>(this), *twin).detach();
    return S_OK;
}

HRESULT d3d11_device::CreatePixelShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                        ID3D11PixelShader** shader)
{
    const auto* twin = twin_of_byte_code(byte_code, size, shader_stage::pixel);
    if (!twin || linkage) {
        return E_INVALIDARG;
    }
    if (!shader) {
        return S_FALSE;
    }
    *shader = make_object<d3d11_pixel_shader>(com_ptr<d3d11_device>(this), *twin).detach();
    return S_OK;
}

HRESULT d3d11_device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    // Every field is range-checked: the filter and all three address modes, MaxAnisotropy up to
    // 16, the comparison function between NEVER and ALWAYS, and MinLOD no greater than MaxLOD.
    if (!desc || !known_filter(desc->Filter) || !known_address_mode(desc->AddressU) ||
        !known_address_mode(desc->AddressV) || !known_address_mode(desc->AddressW) || desc->MaxAnisotropy > 16 ||
        desc->ComparisonFunc < D3D11_COMPARISON_NEVER || desc->ComparisonFunc > D3D11_COMPARISON_ALWAYS ||
        desc->MinLOD > desc->MaxLOD) {
        return E_INVALIDARG;
    }
    if (!sampler) {
        return S_FALSE;
    }
    // Only the filter, the U and V address modes and the border colour reach the settings the
    // context draws with.
    sampler_settings settings;
    settings.filter = filter_of(desc->Filter);
    settings.address_u = desc->AddressU;
    settings.address_v = desc->AddressV;
    settings.border = {desc->BorderColor[0], desc->BorderColor[1], desc->BorderColor[2], desc->BorderColor[3]};
    *sampler = make_object<d3d11_sampler>(com_ptr<d3d11_device>(this), settings).detach();
    return S_OK;
}

HRESULT d3d11_device::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    if (!support) {
        return E_INVALIDARG;
    }
    *support = 0;
    // A zero texel size marks a format this device cannot store: the caller gets E_FAIL with
    // *support already zeroed.
    if (bytes_per_texel(format) == 0) {
        return E_FAIL;
    }
    *support = D3D11_FORMAT_SUPPORT_TEXTURE2D;
    // Formats with a codec can also be rendered to and resolved; the rest are reported as
    // 2D-texture only.
    if (has_codec(format)) {
        *support |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE;
    }
    return S_OK;
}

} // namespace corvanta_d3d
