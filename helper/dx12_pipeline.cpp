// The Direct3D 12 renderer's pipeline: device, command objects, fence, descriptor heaps, offscreen target,
// vertex buffer, root signature, colour-conversion shaders and pipeline state.
#include "helper/renderer_context_dx12.h"

#include <cfloat>
#include <cstring>

#include <d3dcompiler.h>

#include "helper/color_shaders.h"
#include "helper/d3d_renderer_support.h"
#include "helper/shared_memory_context.h"

namespace corvanta::helper {
namespace {

using error = dx12_renderer_error;

// Both stages use the entry point main. No flags and no error blob are given, so a failed compile
// leaves only its HRESULT.
HRESULT compile(std::string_view source, const char* target, com_ptr<ID3DBlob>& code)
{
    return D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, "main", target, 0, 0, code.put(),
                      nullptr);
}

} // namespace

std::error_code renderer_context_dx12::create_device()
{
    com_ptr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put())))) {
        return error::FAILED_TO_CREATE_DXGI_FACTORY1;
    }
    // The adapter is chosen as in the Direct3D 11 renderer. A null adapter lets D3D12CreateDevice
    // take the default one.
    const auto adapter =
        adapter_for(factory.get(), shared_mem::load_acquire(shared_memory->block()->adapter_luid),
                    shared_mem::load_acquire(shared_memory->block()->gpu_device_id));
    device.reset();
    // Feature level 11_0 is the least asked for; the shaders are compiled for shader model 5.0.
    if (FAILED(D3D12CreateDevice(adapter.get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(device.put())))) {
        return error::FAILED_TO_CREATE_D3D12_DEVICE;
    }
    return {};
}

std::error_code renderer_context_dx12::create_commands()
{
    // A direct queue of normal priority with no flags, on node mask 1.
    const D3D12_COMMAND_QUEUE_DESC queue{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                         D3D12_COMMAND_QUEUE_FLAG_NONE, 1};
    if (FAILED(device->CreateCommandQueue(&queue, IID_PPV_ARGS(command_queue.put())))) {
        return error::FAILED_TO_CREATE_COMMAND_QUEUE;
    }
    // One allocator backs the only command list; an allocator may only be reset once the GPU has
    // finished what was recorded into it.
    if (FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(command_allocator.put())))) {
        return error::FAILED_TO_CREATE_COMMAND_ALLOCATOR;
    }
    // The list is created open, with no pipeline state, and closed at once. A closed list must be
    // Reset before it records, so every use of it starts the same way.
    if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, command_allocator.get(), nullptr,
                                         IID_PPV_ARGS(command_list.put())))) {
        return error::FAILED_TO_CREATE_COMMAND_LIST;
    }
    if (FAILED(command_list->Close())) {
        return error::FAILED_TO_CLOSE_COMMAND_LIST;
    }
    if (FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())))) {
        return error::FAILED_TO_CREATE_FENCE;
    }
    // The fence was created at 0, and fence_value holds the next value to signal, so the first
    // completed work is marked by the fence reaching 1.
    fence_value = 1;
    // An auto-reset event, unsignalled at first, that the fence can set when it reaches a value.
    fence_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!fence_event) {
        return error::FAILED_TO_CREATE_FENCE; // without its event the fence cannot be waited for
    }
    // One render-target descriptor is enough, since the offscreen target is the only thing drawn
    // into.
    const D3D12_DESCRIPTOR_HEAP_DESC targets{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (FAILED(device->CreateDescriptorHeap(&targets, IID_PPV_ARGS(target_heap.put())))) {
        return error::FAILED_TO_CREATE_RTV_DESCRIPTOR_HEAP;
    }
    // The source heap is shader-visible so that the pixel stage can reach its one SRV through the
    // root signature's descriptor table.
    const D3D12_DESCRIPTOR_HEAP_DESC sources{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    if (FAILED(device->CreateDescriptorHeap(&sources, IID_PPV_ARGS(source_heap.put())))) {
        return error::FAILED_TO_CREATE_SRV_DESCRIPTOR_HEAP;
    }
    return {};
}

std::error_code renderer_context_dx12::create_target_and_vertices()
{
    // The default heap is GPU-only memory, with creation and visible node masks of 1.
    const D3D12_HEAP_PROPERTIES default_heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                             D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC target{};
    target.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    target.Alignment = 0;
    // Width takes the 64-bit video width as it is; Height is narrowed to the UINT the field holds.
    target.Width = width;
    target.Height = static_cast<UINT>(height);
    target.DepthOrArraySize = 1;
    target.MipLevels = 1;
    target.Format = DXGI_FORMAT_B5G6R5_UNORM;
    target.SampleDesc = {1, 0};
    target.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    target.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    D3D12_CLEAR_VALUE clear{};
    clear.Format = DXGI_FORMAT_B5G6R5_UNORM;
    // The target's optimised clear value is its own format and clear_colour, copied float by float
    // into Color.
    std::memcpy(clear.Color, clear_colour.data(), sizeof clear.Color);
    if (FAILED(device->CreateCommittedResource(&default_heap, D3D12_HEAP_FLAG_NONE, &target,
                                               D3D12_RESOURCE_STATE_COMMON, &clear,
                                               IID_PPV_ARGS(offscreen_target.put())))) {
        return error::FAILED_TO_CREATE_STAGING_RENDER_TARGET_TEXTURE_RESOURCE;
    }
    // The view takes the resource's own format and fills the heap's only slot.
    device->CreateRenderTargetView(offscreen_target.get(), nullptr, target_heap->GetCPUDescriptorHandleForHeapStart());

    const float corners[] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
    // An upload heap is CPU-writable, so the corners are copied straight in through Map with no
    // copy command.
    const D3D12_HEAP_PROPERTIES upload_heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC buffer{};
    buffer.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    buffer.Width = sizeof corners;
    buffer.Height = 1;
    buffer.DepthOrArraySize = 1;
    buffer.MipLevels = 1;
    buffer.Format = DXGI_FORMAT_UNKNOWN;
    buffer.SampleDesc = {1, 0};
    buffer.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    buffer.Flags = D3D12_RESOURCE_FLAG_NONE;
    if (FAILED(device->CreateCommittedResource(&upload_heap, D3D12_HEAP_FLAG_NONE, &buffer,
                                               D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                               IID_PPV_ARGS(vertex_buffer.put())))) {
        return error::FAILED_TO_CREATE_VERTEX_BUFFER;
    }
    // An empty read range tells the driver that the CPU reads nothing from the mapping.
    const D3D12_RANGE nothing_read{0, 0};
    void* mapped = nullptr;
    if (FAILED(vertex_buffer->Map(0, &nothing_read, &mapped)) || !mapped) {
        return error::FAILED_TO_MAPPING_VERTEX_BUFFER;
    }
    std::memcpy(mapped, corners, sizeof corners);
    // A null range on Unmap means the whole buffer may have been written.
    vertex_buffer->Unmap(0, nullptr);
    return {};
}

std::error_code renderer_context_dx12::create_root_signature()
{
    D3D12_ROOT_PARAMETER parameters[2]{};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Root parameter 0 holds four 32-bit constants at register b0, space 0, for the vertex stage:
    // room for the four PosScale floats.
    parameters[0].Constants = {0, 0, 4};
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    // One SRV at t0, space 0, at offset 0 within its table.
    const D3D12_DESCRIPTOR_RANGE source_range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    // Parameter 1 is a table holding that single range, read by the pixel stage; its descriptor
    // lives in the shader-visible source heap.
    parameters[1].DescriptorTable = {1, &source_range};
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;

    // A static sampler at s0 is built into the root signature itself, so no sampler heap is
    // needed.
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_ANISOTROPIC;
    sampler.AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.AddressV = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.MipLODBias = 0.0f;
    sampler.MaxAnisotropy = 16;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = FLT_MAX;
    sampler.ShaderRegister = 0;
    sampler.RegisterSpace = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;

    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 2;
    desc.pParameters = parameters;
    desc.NumStaticSamplers = 1;
    desc.pStaticSamplers = &sampler;
    // The input-assembler flag is needed because the vertex buffer feeds a POSITION input layout.
    // The hull, domain and geometry stages, which the pipeline state never sets, are denied root
    // access.
    desc.Flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                                          D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                                          D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                                          D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS);
    com_ptr<ID3DBlob> blob;
    // Version 1 serialisation. No error blob is requested, so only the failure code is reported.
    if (FAILED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, blob.put(), nullptr))) {
        return error::SERIALIZE_ROOT_SIGNATURE;
    }
    if (FAILED(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                           IID_PPV_ARGS(root_signature.put())))) {
        return error::FAILED_TO_CREATE_ROOT_SIGNATURE;
    }
    return {};
}

std::error_code renderer_context_dx12::create_vertex_shader()
{
    // The bytecode is kept in a member because create_pipeline_state reads it later.
    if (FAILED(compile(dx12_vertex_shader_source, "vs_5_0", vertex_shader_code))) {
        return error::FAILED_TO_CREATE_VERTEX_BUFFER; // this category has no value of its own for it
    }
    return {};
}

std::error_code renderer_context_dx12::create_pixel_shader()
{
    if (FAILED(compile(dx12_pixel_shader_source, "ps_5_0", pixel_shader_code))) {
        return error::FAILED_TO_CREATE_PIXEL_SHADER;
    }
    return {};
}

std::error_code renderer_context_dx12::create_pipeline_state()
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = root_signature.get();
    // These blobs come from the two compile steps, which create_pipeline runs before this one and
    // stops at if they fail.
    desc.VS = {vertex_shader_code->GetBufferPointer(), vertex_shader_code->GetBufferSize()};
    desc.PS = {pixel_shader_code->GetBufferPointer(), pixel_shader_code->GetBufferSize()};
    desc.BlendState.AlphaToCoverageEnable = FALSE;
    desc.BlendState.IndependentBlendEnable = FALSE;
    // Every render-target slot has blending and logic ops off, the source replacing the
    // destination, with all channels written.
    for (auto& target : desc.BlendState.RenderTarget) {
        target = {FALSE,
                  FALSE,
                  D3D12_BLEND_ONE,
                  D3D12_BLEND_ZERO,
                  D3D12_BLEND_OP_ADD,
                  D3D12_BLEND_ONE,
                  D3D12_BLEND_ZERO,
                  D3D12_BLEND_OP_ADD,
                  D3D12_LOGIC_OP_NOOP,
                  D3D12_COLOR_WRITE_ENABLE_ALL};
    }
    desc.SampleMask = 0xffffffffu;
    // Solid fill and back-face culling, with clockwise faces in front. The strip's first triangle,
    // (-1,-1), (-1,1), (1,-1), winds clockwise on screen, so the quad faces front and is not
    // culled.
    desc.RasterizerState = {D3D12_FILL_MODE_SOLID,
                            D3D12_CULL_MODE_BACK,
                            FALSE,
                            D3D12_DEFAULT_DEPTH_BIAS,
                            D3D12_DEFAULT_DEPTH_BIAS_CLAMP,
                            D3D12_DEFAULT_SLOPE_SCALED_DEPTH_BIAS,
                            TRUE,
                            FALSE,
                            FALSE,
                            0,
                            D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF};
    const D3D12_DEPTH_STENCILOP_DESC keep{D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                          D3D12_COMPARISON_FUNC_ALWAYS};
    // Depth and stencil testing are both off, so these keep-everything ops never act; DSVFormat is
    // UNKNOWN because no depth buffer is used.
    desc.DepthStencilState = {FALSE, D3D12_DEPTH_WRITE_MASK_ALL, D3D12_COMPARISON_FUNC_LESS, FALSE, 0xff, 0xff,
                              keep, keep};
    const D3D12_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    // The layout matches the float2 corners in the vertex buffer, 8 bytes apiece.
    desc.InputLayout = {elements, 1};
    desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    // The triangle topology type admits both triangle lists and strips when drawing.
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    // The one render-target format must equal the offscreen target's B5G6R5.
    desc.RTVFormats[0] = DXGI_FORMAT_B5G6R5_UNORM;
    desc.DSVFormat = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc = {1, 0};
    desc.NodeMask = 1;
    desc.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
    if (FAILED(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(pipeline_state.put())))) {
        return error::FAILED_TO_CREATE_PIPELINE_STATE;
    }
    return {};
}

std::error_code renderer_context_dx12::create_pipeline()
{
    using step = std::error_code (renderer_context_dx12::*)();
    // The order matters: commands need the device, the target needs the RTV heap from
    // create_commands, and the pipeline state needs the root signature and both shader blobs.
    const step steps[] = {&renderer_context_dx12::create_device,         &renderer_context_dx12::create_commands,
                          &renderer_context_dx12::create_target_and_vertices,
                          &renderer_context_dx12::create_root_signature, &renderer_context_dx12::create_vertex_shader,
                          &renderer_context_dx12::create_pixel_shader,   &renderer_context_dx12::create_pipeline_state};
    // The first step that fails returns its error and the later steps do not run; objects already
    // made stay in their members.
    for (const auto made : steps) {
        if (const auto failure = (this->*made)()) {
            return failure;
        }
    }
    // The ring is emptied only once every object exists, and then the first shared texture is
    // opened.
    ring->clear();
    return open_initial_source();
}

} // namespace corvanta::helper
