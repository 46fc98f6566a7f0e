// The immediate context's pipeline state and draws.
#include "d3d11_views.h"

#include <algorithm>
#include <cstring>

namespace corvanta_d3d {
namespace {

// Turns an interface pointer the caller passed back into the concrete class behind it. Null and
// objects of any other class both give null, so each setter below unbinds on them.
template <class Object, class Interface>
Object* ours(Interface* object)
{
    return object ? dynamic_cast<Object*>(object) : nullptr;
}

// Describes subresource 0 of the memory as a render surface, with its sample count and slice
// pitch; a null memory gives a value-initialized surface.
target_surface surface_of(const std::shared_ptr<resource_memory>& memory, DXGI_FORMAT format)
{
    if (!memory) {
        return {};
    }
    return {view_of(*memory, 0), format, memory->shape().sample_count, memory->place(0).slice_pitch};
}

} // namespace

void d3d11_context::IASetInputLayout(ID3D11InputLayout* layout)
{
    // The layout's element format and offset are copied, together with the shader it was made for,
    // which DrawInstanced then requires to be the bound vertex shader.
    if (auto* chosen = ours<d3d11_input_layout>(layout)) {
        bindings_.element_format = chosen->format();
        bindings_.element_offset = chosen->offset();
        bindings_.layout_shader = &chosen->shader();
    } else {
        // element_offset is left as it was; an empty element_format is enough to stop every draw.
        bindings_.element_format.reset();
        bindings_.layout_shader = nullptr;
    }
}

void d3d11_context::IASetVertexBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                       const UINT* offsets)
{
    // Only slot 0 feeds the shaders.
    if (start_slot != 0 || count == 0 || !buffers || !strides || !offsets) {
        return;
    }
    // A buffer without the vertex-buffer bind flag binds null memory, which stops later draws;
    // stride and offset are stored either way.
    auto* buffer = ours<d3d11_buffer>(buffers[0]);
    bindings_.vertex_buffer = buffer && (buffer->desc().BindFlags & D3D11_BIND_VERTEX_BUFFER) != 0
                                  ? buffer->shared_memory()
                                  : nullptr;
    bindings_.vertex_stride = strides[0];
    bindings_.vertex_offset = offsets[0];
}

void d3d11_context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    bindings_.topology = topology;
}

void d3d11_context::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT)
{
    auto* chosen = ours<d3d11_vertex_shader>(shader);
    // The bindings keep the shader's twin by address, which DrawInstanced compares with the input
    // layout's shader.
    bindings_.vertex_shader = chosen ? &chosen->twin() : nullptr;
}

void d3d11_context::VSSetConstantBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers)
{
    if (start_slot != 0 || count == 0 || !buffers) {
        return;
    }
    auto* buffer = ours<d3d11_buffer>(buffers[0]);
    // The constant buffer must carry the constant-buffer bind flag; otherwise the slot is cleared.
    bindings_.constants = buffer && (buffer->desc().BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0
                              ? buffer->shared_memory()
                              : nullptr;
}

void d3d11_context::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT)
{
    auto* chosen = ours<d3d11_pixel_shader>(shader);
    bindings_.pixel_shader = chosen ? &chosen->twin() : nullptr;
}

void d3d11_context::PSSetShaderResources(UINT start_slot, UINT count, ID3D11ShaderResourceView* const* views)
{
    if (start_slot != 0 || count == 0 || !views) {
        return;
    }
    auto* view = ours<d3d11_shader_resource_view>(views[0]);
    // Memory and format are cleared together, so texture_format is UNKNOWN whenever no texture is
    // bound.
    bindings_.texture = view ? view->memory() : nullptr;
    bindings_.texture_format = view ? view->format() : DXGI_FORMAT_UNKNOWN;
}

void d3d11_context::PSSetSamplers(UINT start_slot, UINT count, ID3D11SamplerState* const* samplers)
{
    if (start_slot != 0 || count == 0 || !samplers) {
        return;
    }
    auto* sampler = ours<d3d11_sampler>(samplers[0]);
    // A null or foreign sampler resets to default settings.
    bindings_.sampler = sampler ? sampler->settings() : sampler_settings{};
}

void d3d11_context::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    if (count == 0 || !viewports) {
        // A draw needs a viewport, so clearing it here stops every draw until one is set again.
        bindings_.viewport.reset();
        return;
    }
    const auto& chosen = viewports[0];
    bindings_.viewport =
        viewport_box{chosen.TopLeftX, chosen.TopLeftY, chosen.Width, chosen.Height, chosen.MinDepth, chosen.MaxDepth};
}

void d3d11_context::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView*)
{
    // Only the first render target is kept and the depth-stencil view is ignored; a count of zero
    // or a null array unbinds the target.
    auto* view = count > 0 && views ? ours<d3d11_render_target_view>(views[0]) : nullptr;
    bindings_.target = view ? view->memory() : nullptr;
    bindings_.target_format = view ? view->format() : DXGI_FORMAT_UNKNOWN;
}

void d3d11_context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4])
{
    auto* target = ours<d3d11_render_target_view>(view);
    if (!target || !colour) {
        return;
    }
    // Clears subresource 0 of the view's texture in the view's format.
    clear(surface_of(target->memory(), target->format()), {colour[0], colour[1], colour[2], colour[3]}, {});
}

void d3d11_context::DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT)
{
    const auto& bound = bindings_;
    // What the runtime would flag as an incomplete pipeline draws nothing.
    if (instance_count == 0 || !bound.vertex_shader || !bound.pixel_shader || !bound.target || !bound.viewport ||
        !bound.vertex_buffer || !bound.element_format || bound.layout_shader != bound.vertex_shader) {
        return;
    }
    draw_call call;
    call.target = surface_of(bound.target, bound.target_format);
    call.viewport = *bound.viewport;
    call.topology = bound.topology;
    const auto& buffer = *bound.vertex_buffer;
    // An offset past the end draws nothing. An offset equal to the size is allowed and gives 0
    // bytes, for example size 96 with offset 96, and because of this check the subtraction below
    // cannot wrap.
    if (bound.vertex_offset > buffer.size()) {
        return;
    }
    call.vertices = {buffer.data() + bound.vertex_offset, buffer.size() - bound.vertex_offset, bound.vertex_stride,
                     *bound.element_format, bound.element_offset};
    call.vertex_shader = bound.vertex_shader;
    call.pixel_shader = bound.pixel_shader;
    if (bound.constants) {
        // Copies the smaller of the two sizes, so a larger buffer is cut to the size of
        // call.constants.
        std::memcpy(call.constants.data(), bound.constants->data(),
                    std::min(bound.constants->size(), sizeof call.constants));
    }
    // Declared at function scope so that whatever stable_data places in it stays alive until
    // draw(call) returns.
    std::vector<std::byte> texture_copy;
    if (bound.texture) {
        call.texture =
            sampled_texture{view_of(*bound.texture, bound.texture->stable_data(texture_copy), 0), bound.texture_format};
    }
    call.sampler = bound.sampler;
    call.vertex_count = vertex_count;
    call.start_vertex = start_vertex;
    draw(call);
}

} // namespace corvanta_d3d
