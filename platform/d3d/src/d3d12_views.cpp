// The Direct3D 12 device's pipeline objects, descriptor heaps, views and format queries.
#include "d3d12_pipeline.h"

#include "formats.h"

#include <strings.h>

namespace corvanta_d3d {
namespace {

bool render_target_blend_off(const D3D12_RENDER_TARGET_BLEND_DESC& blend)
{
    // Render target 0 counts as unblended only when blending and logic ops are both off and all
    // four channels are written. Any narrower write mask fails.
    return !blend.BlendEnable && !blend.LogicOpEnable && blend.RenderTargetWriteMask == D3D12_COLOR_WRITE_ENABLE_ALL;
}

// Whether the root signature gives what the twins read; a real runtime refuses such a pipeline too.
bool root_signature_serves(const d3d12_root_signature& root, const shader_twin& vertex, const shader_twin& pixel)
{
    // The vertex shader's b0 needs a constants parameter with at least as many 32-bit values as
    // the shader reads. For example, a shader reading 16 values against a parameter of 8 is
    // refused.
    if (vertex.constant_count > 0) {
        const auto parameter = root.vertex_constants();
        if (!parameter || root.layout().parameters[*parameter].constants.Num32BitValues < vertex.constant_count) {
            return false;
        }
    }
    // A pixel shader that samples needs both a table slot for t0 and a static sampler.
    return !pixel.samples_texture || (root.pixel_texture() && root.pixel_sampler());
}

// Writes `value` at `handle` when it is a descriptor of a heap of `type`.
void write_descriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_DESCRIPTOR_HEAP_TYPE type, descriptor value)
{
    std::size_t index = 0;
    const auto table = table_of_handle(handle.ptr, index);
    // The Create*View methods return nothing, so a handle outside any live heap, or into a heap of
    // another type, is dropped without a report.
    if (table && table->type() == type) {
        table->write(index, std::move(value));
    }
}

} // namespace

HRESULT d3d12_device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT data_size)
{
    if (!data) {
        return E_INVALIDARG;
    }
    // Only these two features, each with its exact structure size, are answered. Any other feature
    // or size falls through to E_INVALIDARG.
    if (feature == D3D12_FEATURE_FORMAT_INFO && data_size == sizeof(D3D12_FEATURE_DATA_FORMAT_INFO)) {
        auto* info = static_cast<D3D12_FEATURE_DATA_FORMAT_INFO*>(data);
        // A format with no texel size is refused outright instead of reporting zero planes.
        if (bytes_per_texel(info->Format) == 0) {
            return E_INVALIDARG;
        }
        info->PlaneCount = 1; // the stand-in has no planar formats
        return S_OK;
    }
    if (feature == D3D12_FEATURE_FORMAT_SUPPORT && data_size == sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT)) {
        auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
        // TEXTURE2D support follows from a known texel size. Render-target and resolve support
        // also need has_codec, so a sized format without a codec reports only TEXTURE2D.
        UINT found = bytes_per_texel(support->Format) != 0 ? D3D12_FORMAT_SUPPORT1_TEXTURE2D : 0;
        if (has_codec(support->Format)) {
            found |= D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_MULTISAMPLE_RESOLVE;
        }
        support->Support1 = static_cast<D3D12_FORMAT_SUPPORT1>(found);
        support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT d3d12_device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap)
{
    // Only RTV and CBV_SRV_UAV heaps of 1 to 1000000 descriptors are accepted, and an RTV heap
    // cannot be shader visible.
    if (!desc || !heap || desc->NumDescriptors == 0 || desc->NumDescriptors > 1000000 ||
        (desc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_RTV && desc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV) ||
        (desc->Type == D3D12_DESCRIPTOR_HEAP_TYPE_RTV && (desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE))) {
        return E_INVALIDARG;
    }
    return hand_out(make_object<d3d12_descriptor_heap>(com_ptr<d3d12_device>(this), *desc), riid, heap);
}

// The first argument is not read.
HRESULT d3d12_device::CreateRootSignature(UINT, const void* blob, SIZE_T blob_size, REFIID riid, void** root_signature)
{
    if (!blob || !root_signature) {
        return E_INVALIDARG;
    }
    // A blob that does not parse into a root_layout gives E_INVALIDARG.
    auto layout = parse_root_layout({static_cast<const std::byte*>(blob), blob_size});
    if (!layout) {
        return E_INVALIDARG;
    }
    return hand_out(make_object<d3d12_root_signature>(com_ptr<d3d12_device>(this), std::move(*layout)), riid,
                    root_signature);
}

HRESULT d3d12_device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                                  void** pipeline_state)
{
    if (!desc || !pipeline_state) {
        return E_INVALIDARG;
    }
    // dynamic_cast turns a root signature that is not a d3d12_root_signature into null, which
    // fails the check below.
    auto* root = desc->pRootSignature ? dynamic_cast<d3d12_root_signature*>(desc->pRootSignature) : nullptr;
    const auto* vertex = twin_of_byte_code(desc->VS.pShaderBytecode, desc->VS.BytecodeLength, shader_stage::vertex);
    const auto* pixel = twin_of_byte_code(desc->PS.pShaderBytecode, desc->PS.BytecodeLength, shader_stage::pixel);
    const auto& raster = desc->RasterizerState;
    // Accepted pipelines draw triangles to one render target of a codec format, with one sample,
    // no depth-stencil, no blending on target 0 and solid fill. The root signature must allow an
    // input-assembler layout. The !root test comes first, so the later root->layout() call only
    // runs on a valid root.
    if (!root || !vertex || !pixel || !root_signature_serves(*root, *vertex, *pixel) ||
        desc->PrimitiveTopologyType != D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE || desc->NumRenderTargets != 1 ||
        !has_codec(desc->RTVFormats[0]) || desc->DSVFormat != DXGI_FORMAT_UNKNOWN || desc->SampleDesc.Count != 1 ||
        !render_target_blend_off(desc->BlendState.RenderTarget[0]) || desc->DepthStencilState.DepthEnable ||
        desc->DepthStencilState.StencilEnable || raster.FillMode != D3D12_FILL_MODE_SOLID ||
        raster.CullMode < D3D12_CULL_MODE_NONE || raster.CullMode > D3D12_CULL_MODE_BACK ||
        (desc->InputLayout.NumElements > 0 && !desc->InputLayout.pInputElementDescs) ||
        (root->layout().flags & D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT) == 0) {
        return E_INVALIDARG;
    }
    d3d12_pipeline_state::settings chosen;
    // Every element is scanned and a later match overwrites an earlier one. A match needs the
    // vertex shader's input semantic (case-insensitive), semantic index 0, slot 0, per-vertex data
    // and a vertex format.
    for (UINT i = 0; i < desc->InputLayout.NumElements; ++i) {
        const auto& element = desc->InputLayout.pInputElementDescs[i];
        if (element.SemanticName && strcasecmp(element.SemanticName, vertex->input_semantic) == 0 &&
            element.SemanticIndex == 0 && element.InputSlot == 0 &&
            element.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA &&
            is_vertex_element_format(element.Format)) {
            chosen.element_format = element.Format;
            chosen.element_offset = element.AlignedByteOffset;
        }
    }
    if (chosen.element_format == DXGI_FORMAT_UNKNOWN) {
        return E_INVALIDARG; // the layout does not give the vertex shader's input
    }
    // The com_ptr keeps the root signature alive for as long as the pipeline.
    chosen.root_signature = com_ptr<d3d12_root_signature>(root);
    chosen.vertex_shader = vertex;
    chosen.pixel_shader = pixel;
    // The cull mode passes through as its Direct3D value: NONE is 1, FRONT is 2 and BACK is 3.
    chosen.raster = {static_cast<std::uint32_t>(raster.CullMode), raster.FrontCounterClockwise != FALSE,
                     raster.DepthClipEnable != FALSE};
    chosen.target_format = desc->RTVFormats[0];
    return hand_out(make_object<d3d12_pipeline_state>(com_ptr<d3d12_device>(this), std::move(chosen)), riid,
                    pipeline_state);
}

void d3d12_device::CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    auto* texture = resource_of(resource);
    descriptor view;
    // Only a call with a null view description produces a render-target view; any explicit
    // description leaves the descriptor empty.
    if (texture && !desc) {
        const auto texture_desc = texture->GetDesc();
        // The texture must be a single-slice 2D texture with the render-target flag and a codec
        // format.
        if (texture_desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && texture_desc.DepthOrArraySize == 1 &&
            (texture_desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0 && has_codec(texture_desc.Format)) {
            // The descriptor shares the texture's memory and states, so draws through it are
            // tracked against the texture.
            view = {descriptor::kind::render_target, texture->shared_memory(), texture_desc.Format, texture->states()};
        }
    }
    // An invalid view leaves an empty descriptor, which a draw or clear then refuses.
    write_descriptor(destination, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, std::move(view));
}

void d3d12_device::CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                            D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    auto* texture = resource_of(resource);
    descriptor view;
    if (texture) {
        const auto texture_desc = texture->GetDesc();
        // Without a description the view takes the texture's format. With one, the view's format
        // must be in the same family and replaces it; for example, an R8G8B8A8_TYPELESS texture
        // can be viewed as R8G8B8A8_UNORM_SRGB.
        DXGI_FORMAT format = texture_desc.Format;
        bool valid = texture_desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && texture_desc.SampleDesc.Count == 1;
        if (desc) {
            valid = valid && desc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2D &&
                    desc->Shader4ComponentMapping == D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING &&
                    desc->Texture2D.MostDetailedMip == 0 && desc->Texture2D.PlaneSlice == 0 &&
                    same_format_family(desc->Format, format);
            format = desc->Format;
        }
        // The format the view ends up with must have a codec, or the descriptor stays empty.
        if (valid && has_codec(format)) {
            view = {descriptor::kind::shader_resource, texture->shared_memory(), format, texture->states()};
        }
    }
    write_descriptor(destination, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, std::move(view));
}

} // namespace corvanta_d3d
