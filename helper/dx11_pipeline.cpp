// The Direct3D 11 renderer's pipeline: device, offscreen target, colour-conversion shaders, buffers,
// sampler and the state bound once.
#include "helper/dx11_offscreen_renderer_context.h"

#include <cfloat>
#include <string>

#include <d3dcompiler.h>

#include "helper/color_shaders.h"
#include "helper/d3d_renderer_support.h"
#include "helper/shared_memory_context.h"
#include "platform/debug_output.h"

namespace corvanta::helper {
namespace {

// Each vertex is one float2 position, matching the POSITION element of the input layout: 8 bytes
// per vertex.
constexpr UINT vertex_stride = 2 * sizeof(float);

// The compiler's message for a debugger; the compiled code is what the caller keeps.
HRESULT compile(std::string_view source, const char* entry_point, const char* target, com_ptr<ID3DBlob>& code)
{
    com_ptr<ID3DBlob> errors;
    // Strictness is on, and no file name, defines or include handler are given, so each source
    // must stand alone.
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry_point, target,
                                      D3DCOMPILE_ENABLE_STRICTNESS, 0, code.put(), errors.put());
    if (FAILED(result) && errors) {
        // The error blob is sized rather than terminated, so its text is copied into a string of
        // exactly that length before it goes to the debugger.
        const std::string text(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        platform::write_debugger_output(text.c_str());
    }
    return result;
}

} // namespace

std::error_code dx11_offscreen_renderer_context::create_device()
{
    com_ptr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put())))) {
        return dx11_renderer_error::FAILED_TO_CREATE_DXGI_FACTORY1;
    }
    // The block names the adapter, read with acquire loads. A null result leaves the choice to
    // Direct3D's default hardware adapter.
    const auto adapter =
        adapter_for(factory.get(), shared_mem::load_acquire(shared_memory->block()->adapter_luid),
                    shared_mem::load_acquire(shared_memory->block()->gpu_device_id));
    device.reset();
    immediate_context.reset();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    // Direct3D 11 wants driver type UNKNOWN when an adapter is given and HARDWARE when none is.
    // Feature level 11_0 is tried before 10_0, and both run the vs_4_0 and ps_4_0 shaders.
    if (FAILED(D3D11CreateDevice(adapter.get(), adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                 0, levels, 2, D3D11_SDK_VERSION, device.put(), nullptr, immediate_context.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_DEVICE_AND_DEVICE_CONTEXT;
    }
    return {};
}

HRESULT dx11_offscreen_renderer_context::create_frame_texture(UINT bind_flags, com_ptr<ID3D11Texture2D>& texture)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // B5G6R5 packs each pixel into 16 bits; the draw writes the packed YUV frame into it, and ring
    // slots of the same format copy it bit for bit.
    desc.Format = DXGI_FORMAT_B5G6R5_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bind_flags;
    return device->CreateTexture2D(&desc, nullptr, texture.put());
}

std::error_code dx11_offscreen_renderer_context::create_target()
{
    // The offscreen target and every ring slot come from create_frame_texture and differ only in
    // bind flags, which is what lets CopyResource move frames between them.
    if (FAILED(create_frame_texture(D3D11_BIND_RENDER_TARGET, offscreen_target))) {
        return dx11_renderer_error::FAILED_TO_CREATE_RTV_TEXTURE;
    }
    if (FAILED(device->CreateRenderTargetView(offscreen_target.get(), nullptr, target_view.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_RENDER_TARGET_VIEW;
    }
    return {};
}

std::error_code dx11_offscreen_renderer_context::create_vertex_shader()
{
    com_ptr<ID3DBlob> code;
    if (FAILED(compile(dx11_vertex_shader_source, "VS", "vs_4_0", code))) {
        return dx11_renderer_error::FAILED_TO_COMPILE_VERTEX_SHADER;
    }
    if (FAILED(device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                          vertex_shader.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_VERTEX_SHADER;
    }
    // One float2 POSITION at offset 0 of slot 0. The layout is checked against the compiled vertex
    // shader's input signature, which is why it takes the shader's bytecode.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (FAILED(device->CreateInputLayout(layout, 1, code->GetBufferPointer(), code->GetBufferSize(),
                                         input_layout.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_VERTEX_INPUT_LAYOUT;
    }
    return {};
}

std::error_code dx11_offscreen_renderer_context::create_pixel_shader()
{
    com_ptr<ID3DBlob> code;
    if (FAILED(compile(dx11_pixel_shader_source, "PS", "ps_4_0", code))) {
        return dx11_renderer_error::FAILED_TO_COMPILE_PIXEL_SHADER;
    }
    if (FAILED(device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                         pixel_shader.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_PIXEL_SHADER;
    }
    return {};
}

std::error_code dx11_offscreen_renderer_context::create_buffers_and_sampler()
{
    // The four corners of clip space in strip order, (-1,-1), (-1,1), (1,-1), (1,1), give two
    // triangles that cover the whole target.
    const float corners[] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
    D3D11_BUFFER_DESC vertices{};
    vertices.ByteWidth = sizeof corners;
    vertices.Usage = D3D11_USAGE_DEFAULT;
    vertices.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    const D3D11_SUBRESOURCE_DATA corner_data{corners, 0, 0};
    if (FAILED(device->CreateBuffer(&vertices, &corner_data, vertex_buffer.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_VERTEX_BUFFER;
    }

    // The buffer starts at 1,1,1,1, meaning no scaling; create_source_view replaces it with the
    // fitted scale once the source size is known. Four floats make the 16 bytes a constant
    // buffer's size must be a multiple of.
    const float pos_scale[] = {1.0f, 1.0f, 1.0f, 1.0f};
    D3D11_BUFFER_DESC constants{};
    constants.ByteWidth = sizeof pos_scale;
    constants.Usage = D3D11_USAGE_DEFAULT;
    constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    const D3D11_SUBRESOURCE_DATA scale_data{pos_scale, 0, 0};
    if (FAILED(device->CreateBuffer(&constants, &scale_data, constant_buffer.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_CHANGE_ON_RESIZE_CBUFFER;
    }

    D3D11_SAMPLER_DESC point{};
    // Point filtering with wrap addressing on all three axes; a MaxLOD of FLT_MAX leaves every mip
    // level reachable.
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
    point.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
    point.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    point.MipLODBias = 0.0f;
    point.MaxAnisotropy = 0;
    point.ComparisonFunc = D3D11_COMPARISON_NEVER;
    point.MinLOD = 0.0f;
    point.MaxLOD = FLT_MAX;
    if (FAILED(device->CreateSamplerState(&point, sampler.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_SAMPLER_LINEAR;
    }
    return {};
}

void dx11_offscreen_renderer_context::bind_fixed_state()
{
    auto* context = immediate_context.get();
    context->IASetInputLayout(input_layout.get());
    // The viewport spans width by height pixels, so the clip-space quad maps onto the whole video
    // frame.
    const D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f};
    context->RSSetViewports(1, &viewport);
    ID3D11Buffer* vertex_buffers[] = {vertex_buffer.get()};
    const UINT strides[] = {vertex_stride};
    const UINT offsets[] = {0};
    context->IASetVertexBuffers(0, 1, vertex_buffers, strides, offsets);
    ID3D11Buffer* constant_buffers[] = {constant_buffer.get()};
    context->VSSetConstantBuffers(0, 1, constant_buffers);
    ID3D11RenderTargetView* targets[] = {target_view.get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // source_view is bound here once; refresh_source_texture binds it again whenever the source
    // changes.
    ID3D11ShaderResourceView* views[] = {source_view.get()};
    context->PSSetShaderResources(0, 1, views);
    context->VSSetShader(vertex_shader.get(), nullptr, 0);
    context->PSSetShader(pixel_shader.get(), nullptr, 0);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
}

std::error_code dx11_offscreen_renderer_context::create_pipeline()
{
    if (const auto failure = create_device()) {
        return failure;
    }
    if (const auto failure = create_target()) {
        return failure;
    }
    if (const auto failure = create_vertex_shader()) {
        return failure;
    }
    if (const auto failure = create_pixel_shader()) {
        return failure;
    }
    if (const auto failure = create_buffers_and_sampler()) {
        return failure;
    }
    // The ring is cleared only after every object has been made, so a failure in an earlier step
    // leaves it as make_frame_ring left it.
    ring->clear();
    com_ptr<ID3D11Texture2D> opened;
    std::uint64_t handle = 0;
    if (const auto failure = open_shared_texture(opened, handle)) {
        return failure;
    }
    if (!opened) {
        return dx11_renderer_error::FAILED_TO_OPEN_SHARED_RESOURCE; // there is no source to start from
    }
    // Making the first source view also writes the fitted scale into the constant buffer before
    // bind_fixed_state binds it.
    if (const auto failure = create_source_view(std::move(opened), handle)) {
        return failure;
    }
    // bind_fixed_state comes last because it binds the view, buffers, shaders and sampler made by
    // every step before it.
    bind_fixed_state();
    return {};
}

} // namespace corvanta::helper
