// The Direct3D 12 command list's draw state, its draws, clears and resolves, and how the queue runs them.
#include "d3d12_commands.h"

#include "formats.h"

#include <algorithm>
#include <cstring>

namespace corvanta_d3d {
namespace {

// The format comes from the caller and may differ from the memory's own; the sample count and
// slice pitch come from the memory and its subresource placement.
target_surface surface_of(resource_memory& memory, UINT subresource, DXGI_FORMAT format)
{
    return {view_of(memory, subresource), format, memory.shape().sample_count, memory.place(subresource).slice_pitch};
}

} // namespace

void carry_out_draw(const draw_command& recorded)
{
    // The call is copied so each run can bind a texture without changing the recorded command.
    auto call = recorded.call;
    if (recorded.texture_table) {
        // The descriptor is read when the queue runs the draw, so a descriptor rewritten after
        // recording but before execution is the one drawn with.
        const auto texture = recorded.texture_table->read(recorded.texture_index);
        // A descriptor that is no shader-resource view reads as nothing bound.
        if (texture.type == descriptor::kind::shader_resource) {
            // texture_copy stays alive until draw returns, because the storage given to
            // stable_data is used by the view.
            std::vector<std::byte> texture_copy;
            call.texture = sampled_texture{view_of(*texture.memory, texture.memory->stable_data(texture_copy), 0),
                                           texture.format};
            draw(call);
            return;
        }
    }
    // Without this a texture left in the recorded call would still be bound.
    call.texture.reset();
    draw(call);
}

void carry_out_clear(const clear_command& recorded)
{
    // Clears always target subresource 0 and use the view's format.
    clear(surface_of(*recorded.target, 0, recorded.format), recorded.colour, recorded.rects);
}

void carry_out_resolve(const resolve_command& recorded)
{
    // Both sides are read in the requested format, which resolve_formats_fit has matched against
    // each resource's format.
    resolve(surface_of(*recorded.destination, recorded.destination_subresource, recorded.format),
            surface_of(*recorded.source, recorded.source_subresource, recorded.format), recorded.format);
}

void d3d12_list::ResolveSubresource(ID3D12Resource* destination, UINT destination_subresource, ID3D12Resource* source,
                                    UINT source_subresource, DXGI_FORMAT format)
{
    auto* to = resource_of(destination);
    auto* from = resource_of(source);
    // The call returns nothing, so a bad argument breaks the list and executable() later returns
    // null. Both sides must be textures with subresources in range, a single-sampled destination,
    // a multisampled source and a format with a codec.
    if (!to || !from || to->memory().shape().is_buffer || from->memory().shape().is_buffer ||
        destination_subresource >= to->memory().subresource_count() ||
        source_subresource >= from->memory().subresource_count() || to->memory().shape().sample_count != 1 ||
        from->memory().shape().sample_count < 2 || !has_codec(format) ||
        !resolve_formats_fit(static_cast<DXGI_FORMAT>(to->memory().shape().format),
                             static_cast<DXGI_FORMAT>(from->memory().shape().format), format)) {
        broken_ = true;
        return;
    }
    // A state that cannot be used or promoted also breaks the list, but the command is recorded
    // anyway.
    use(*to, destination_subresource, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    use(*from, source_subresource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    record(resolve_command{to->shared_memory(), from->shared_memory(), destination_subresource, source_subresource,
                           format});
}

void d3d12_list::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers)
{
    // Commands already run in order: a barrier only moves the states the list checks its uses against.
    for (UINT i = 0; barriers && i < count; ++i) {
        const auto& barrier = barriers[i];
        auto* resource = resource_of(barrier.Transition.pResource);
        // Aliasing and UAV barriers, unknown resources and transitions whose before-state does not
        // match break the list.
        if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION || !resource ||
            !resource_use_.transition(resource->states(), barrier.Transition.Subresource,
                                      barrier.Transition.StateBefore, barrier.Transition.StateAfter)) {
            broken_ = true;
        }
    }
}

void d3d12_list::SetGraphicsRootSignature(ID3D12RootSignature* root_signature)
{
    auto* root = root_signature ? dynamic_cast<d3d12_root_signature*>(root_signature) : nullptr;
    // Null clears the root signature and leaves no parameters, so later argument calls break the
    // list.
    state_.root_signature = com_ptr<d3d12_root_signature>(root);
    // A new root signature starts without arguments.
    const auto parameters = root ? root->layout().parameters.size() : 0;
    // Arguments are reset to zero. For example, two parameters, the first taking 4 constants, give
    // constants of sizes 4 and 0 and tables {0, 0}.
    state_.constants.assign(parameters, {});
    state_.tables.assign(parameters, 0);
    for (std::size_t i = 0; root && i < parameters; ++i) {
        state_.constants[i].resize(root->layout().parameters[i].constants.Num32BitValues);
    }
}

void d3d12_list::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps)
{
    // Only the last CBV/SRV/UAV heap in the call is kept. Sampler heaps are accepted but have no
    // effect, and a null or non-shader-visible heap breaks the list.
    state_.shader_heap.reset();
    for (UINT i = 0; heaps && i < count; ++i) {
        auto* heap = heaps[i] ? dynamic_cast<d3d12_descriptor_heap*>(heaps[i]) : nullptr;
        if (!heap || (heap->GetDesc().Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) == 0) {
            broken_ = true;
            return;
        }
        if (heap->GetDesc().Type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV) {
            state_.shader_heap = heap->table();
        }
    }
}

void d3d12_list::SetGraphicsRoot32BitConstants(UINT parameter, UINT count, const void* values, UINT offset)
{
    // Without a root signature, constants is empty, so the first test fails before root_signature
    // is dereferenced. The 64-bit sum cannot wrap; for example, offset 2 and count 3 against 4
    // values gives 5 > 4, which breaks the list.
    if (parameter >= state_.constants.size() || !values ||
        state_.root_signature->layout().parameters[parameter].type != D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS ||
        std::uint64_t{offset} + count > state_.constants[parameter].size()) {
        broken_ = true;
        return;
    }
    std::memcpy(state_.constants[parameter].data() + offset, values, std::size_t{count} * sizeof(std::uint32_t));
}

void d3d12_list::SetGraphicsRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table)
{
    if (parameter >= state_.tables.size() ||
        state_.root_signature->layout().parameters[parameter].type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
        broken_ = true;
        return;
    }
    // The handle is kept as a raw value and only turned into a table when a draw needs it.
    state_.tables[parameter] = static_cast<std::uintptr_t>(table.ptr);
}

void d3d12_list::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports)
{
    // Only the first viewport is kept; none leaves no viewport, and DrawInstanced then breaks the
    // list.
    if (count == 0 || !viewports) {
        state_.viewport.reset();
        return;
    }
    const auto& chosen = viewports[0];
    state_.viewport =
        viewport_box{chosen.TopLeftX, chosen.TopLeftY, chosen.Width, chosen.Height, chosen.MinDepth, chosen.MaxDepth};
}

void d3d12_list::RSSetScissorRects(UINT count, const D3D12_RECT* rects)
{
    if (count == 0 || !rects) {
        state_.scissor.reset();
        return;
    }
    // Only the first scissor is kept; without one the draw carries none.
    state_.scissor = pixel_rect{rects[0].left, rects[0].top, rects[0].right, rects[0].bottom};
}

bool d3d12_list::render_target_of(D3D12_CPU_DESCRIPTOR_HANDLE handle, descriptor& found)
{
    std::size_t index = 0;
    // The handle must lie in an RTV table, and that slot must hold a render-target view.
    const auto table = table_of_handle(handle.ptr, index);
    if (!table || table->type() != D3D12_DESCRIPTOR_HEAP_TYPE_RTV) {
        broken_ = true;
        return false;
    }
    found = table->read(index);
    if (found.type != descriptor::kind::render_target) {
        broken_ = true;
        return false;
    }
    return true;
}

void d3d12_list::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL,
                                    const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil)
{
    // The target is dropped first, so a failed lookup leaves no target and the next draw breaks
    // the list. Only the first target is used and single_range is ignored.
    state_.target.reset();
    if (depth_stencil) {
        broken_ = true; // the stand-in has no depth-stencil views
        return;
    }
    descriptor found;
    if (count > 0 && targets && render_target_of(targets[0], found)) {
        state_.target = found.memory;
        state_.target_format = found.format;
        state_.target_states = found.states;
    }
}

void d3d12_list::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const FLOAT colour[4], UINT rect_count,
                                       const D3D12_RECT* rects)
{
    descriptor found;
    // render_target_of already breaks the list on a bad handle; a null colour breaks it here.
    if (!colour || !render_target_of(target, found)) {
        broken_ = true;
        return;
    }
    use(found, D3D12_RESOURCE_STATE_RENDER_TARGET);
    clear_command cleared{found.memory, found.format, {colour[0], colour[1], colour[2], colour[3]}, {}};
    // Rectangles are copied now, so the caller's array need not outlive the call.
    for (UINT i = 0; rects && i < rect_count; ++i) {
        cleared.rects.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
    record(std::move(cleared));
}

void d3d12_list::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology)
{
    state_.topology = topology;
}

void d3d12_list::IASetVertexBuffers(UINT start_slot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views)
{
    state_.vertices.reset();
    // Only slot 0 is used. Any other start slot, or no views, leaves no vertex buffer without
    // breaking the list, until a draw needs one.
    if (start_slot != 0 || count == 0 || !views) {
        return;
    }
    std::size_t offset = 0;
    // buffer_at_address maps the view's address and size onto a registered buffer and gives the
    // offset inside it.
    auto buffer = buffer_at_address(views[0].BufferLocation, views[0].SizeInBytes, offset);
    if (!buffer) {
        broken_ = true;
        return;
    }
    state_.vertices = std::move(buffer);
    state_.vertex_offset = offset;
    state_.vertex_bytes = views[0].SizeInBytes;
    state_.vertex_stride = views[0].StrideInBytes;
}

void d3d12_list::DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT)
{
    const auto& state = state_;
    // The pipeline must have been built for the bound root signature and target format, and a
    // target, viewport and vertex buffer must be set. start_instance is ignored.
    if (!state.pipeline || !state.root_signature || state.pipeline->chosen().root_signature != state.root_signature ||
        !state.target || !state.viewport || !state.vertices || state.target_format != state.pipeline->chosen().target_format) {
        broken_ = true; // an incomplete pipeline
        return;
    }
    // These checks come before the zero-instance return, so a bad setup breaks the list even when
    // nothing would be drawn.
    if (instance_count == 0) {
        return;
    }
    // The vertex state is part of GENERIC_READ, where a buffer in an upload heap stays; any other
    // buffer reaches it by a barrier or is promoted from COMMON.
    if (!resource_use_.use(state.target_states, 0, D3D12_RESOURCE_STATE_RENDER_TARGET) ||
        !resource_use_.use(state.vertices, 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER)) {
        broken_ = true;
        return;
    }
    const auto& pipeline = state.pipeline->chosen();
    draw_command recorded;
    recorded.pipeline = state.pipeline;
    recorded.target = state.target;
    // The command holds the buffer's memory, so the data pointer set below stays valid until the
    // queue runs it.
    recorded.vertices = state.vertices->memory();
    auto& call = recorded.call;
    call.target = surface_of(*state.target, 0, state.target_format);
    call.viewport = *state.viewport;
    call.scissor = state.scissor;
    call.raster = pipeline.raster;
    call.topology = state.topology;
    call.vertices = {recorded.vertices->data() + state.vertex_offset, state.vertex_bytes, state.vertex_stride,
                     pipeline.element_format, pipeline.element_offset};
    call.vertex_shader = pipeline.vertex_shader;
    call.pixel_shader = pipeline.pixel_shader;
    call.vertex_count = vertex_count;
    call.start_vertex = start_vertex;
    const auto& root = *state.root_signature;
    // Vertex constants are copied now, up to the size of call.constants, so later
    // SetGraphicsRoot32BitConstants calls leave this draw unchanged.
    if (const auto parameter = root.vertex_constants()) {
        const auto& values = state.constants[*parameter];
        std::memcpy(call.constants.data(), values.data(),
                    std::min(values.size() * sizeof(std::uint32_t), sizeof call.constants));
    }
    if (pipeline.pixel_shader->samples_texture) {
        // The texture descriptor sits `place` slots after the table's start. For example, a table
        // at index 10 with place 2 reads index 12, which must be below the heap's size.
        const auto [parameter, place] = *root.pixel_texture();
        std::size_t index = 0;
        auto table = table_of_handle(state.tables[parameter], index);
        if (!table || table != state.shader_heap || index + place >= table->size()) {
            broken_ = true; // the table must lie in the bound shader-visible heap
            return;
        }
        // The queue reads the descriptor when it runs the draw; its resource's state counts now.
        if (const auto view = table->read(index + place); view.type == descriptor::kind::shader_resource) {
            use(view, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        }
        recorded.texture_table = std::move(table);
        recorded.texture_index = index + place;
        // The sampler comes from the root signature, not from a descriptor heap.
        call.sampler = *root.pixel_sampler();
    }
    record(std::move(recorded));
}

} // namespace corvanta_d3d
