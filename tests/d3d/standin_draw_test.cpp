// Drawing in the Direct3D stand-in: the compiler recognises only the project's shaders, a draw covers
// pixels by the rasterisation rules and culls back faces, and Direct3D 12 refuses pipelines and commands
// a real runtime would refuse, reading descriptor tables when the queue runs the draw.
#include "helper/color_shaders.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include <d3dcompiler.h>

namespace corvanta::testing {
namespace {

using helper::dx11_pixel_shader_source;
using helper::dx11_vertex_shader_source;
using helper::dx12_pixel_shader_source;
using helper::dx12_vertex_shader_source;

HRESULT compile(std::string_view source, const char* entry, const char* target, com_ptr<ID3DBlob>& code,
                std::string* errors = nullptr)
{
    com_ptr<ID3DBlob> messages;
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, target, 0, 0,
                                      code.put(), messages.put());
    if (errors && messages) {
        *errors = static_cast<const char*>(messages->GetBufferPointer());
    }
    return result;
}

TEST(standin_compiler, knows_the_projects_shaders_by_their_source)
{
    com_ptr<ID3DBlob> code;
    EXPECT_EQ(compile(dx11_vertex_shader_source, "VS", "vs_4_0", code), S_OK);
    EXPECT_EQ(compile(dx11_pixel_shader_source, "PS", "ps_4_0", code), S_OK);
    EXPECT_EQ(compile(dx12_vertex_shader_source, "main", "vs_5_0", code), S_OK);
    EXPECT_EQ(compile(dx12_pixel_shader_source, "main", "ps_5_0", code), S_OK);
    // White space does not change a shader.
    std::string reflowed(dx11_pixel_shader_source);
    reflowed.insert(0, "\r\n\t  ");
    EXPECT_EQ(compile(reflowed, "PS", "ps_4_0", code), S_OK);

    std::string errors;
    std::string edited(dx11_pixel_shader_source);
    edited.replace(edited.find("0.257812f"), 9, "0.299000f");
    EXPECT_EQ(compile(edited, "PS", "ps_4_0", code, &errors), E_FAIL);
    EXPECT_FALSE(code);
    EXPECT_NE(errors.find("no C++ twin for this shader (fingerprint 0x"), std::string::npos) << errors;
    EXPECT_EQ(compile(dx11_pixel_shader_source, "main", "ps_4_0", code), E_FAIL);
    EXPECT_EQ(compile(dx11_pixel_shader_source, "PS", "ps_5_0", code), E_FAIL);
    const D3D_SHADER_MACRO defines[] = {{"FAST", "1"}, {nullptr, nullptr}};
    EXPECT_EQ(D3DCompile(dx11_pixel_shader_source.data(), dx11_pixel_shader_source.size(), nullptr, defines, nullptr,
                         "PS", "ps_4_0", 0, 0, code.put(), nullptr),
              E_FAIL);
}

// The Direct3D 11 colour pass over a white source into an 8x8 B5G6R5 target, the box scaled by `scale`.
std::vector<std::uint16_t> draw_box_11(const std::array<float, 4>& scale)
{
    auto d3d = make_d3d11();
    auto* device = d3d.device.get();
    auto* context = d3d.context.get();
    std::vector<std::byte> white(8 * 8 * 4, std::byte{255});
    auto source = make_d3d11_texture(device, 8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, white);
    auto target = make_d3d11_texture(device, 8, 8, DXGI_FORMAT_B5G6R5_UNORM, std::vector<std::byte>(128));

    com_ptr<ID3DBlob> vs_code, ps_code;
    compile(dx11_vertex_shader_source, "VS", "vs_4_0", vs_code);
    compile(dx11_pixel_shader_source, "PS", "ps_4_0", ps_code);
    com_ptr<ID3D11VertexShader> vs;
    com_ptr<ID3D11PixelShader> ps;
    com_ptr<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateVertexShader(vs_code->GetBufferPointer(), vs_code->GetBufferSize(), nullptr, vs.put()), S_OK);
    EXPECT_EQ(device->CreatePixelShader(ps_code->GetBufferPointer(), ps_code->GetBufferSize(), nullptr, ps.put()), S_OK);
    const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    EXPECT_EQ(device->CreateInputLayout(&element, 1, vs_code->GetBufferPointer(), vs_code->GetBufferSize(),
                                        layout.put()),
              S_OK);
    // An input layout must give what the shader reads.
    const D3D11_INPUT_ELEMENT_DESC wrong{"COLOR", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    com_ptr<ID3D11InputLayout> refused;
    EXPECT_EQ(device->CreateInputLayout(&wrong, 1, vs_code->GetBufferPointer(), vs_code->GetBufferSize(),
                                        refused.put()),
              E_INVALIDARG);

    const float corners[] = {-1, -1, -1, 1, 1, -1, 1, 1};
    const D3D11_BUFFER_DESC vertex_desc{sizeof corners, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vertex_data{corners, 0, 0};
    const D3D11_BUFFER_DESC constant_desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA constant_data{scale.data(), 0, 0};
    com_ptr<ID3D11Buffer> vertices, constants;
    EXPECT_EQ(device->CreateBuffer(&vertex_desc, &vertex_data, vertices.put()), S_OK);
    EXPECT_EQ(device->CreateBuffer(&constant_desc, &constant_data, constants.put()), S_OK);
    com_ptr<ID3D11ShaderResourceView> view;
    com_ptr<ID3D11RenderTargetView> target_view;
    EXPECT_EQ(device->CreateShaderResourceView(source.get(), nullptr, view.put()), S_OK);
    EXPECT_EQ(device->CreateRenderTargetView(target.get(), nullptr, target_view.put()), S_OK);
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    point.ComparisonFunc = D3D11_COMPARISON_NEVER;
    point.MaxLOD = FLT_MAX;
    com_ptr<ID3D11SamplerState> sampler;
    EXPECT_EQ(device->CreateSamplerState(&point, sampler.put()), S_OK);

    context->IASetInputLayout(layout.get());
    ID3D11Buffer* vertex_buffers[] = {vertices.get()};
    const UINT stride = 8, offset = 0;
    context->IASetVertexBuffers(0, 1, vertex_buffers, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11Buffer* constant_buffers[] = {constants.get()};
    context->VSSetConstantBuffers(0, 1, constant_buffers);
    context->VSSetShader(vs.get(), nullptr, 0);
    context->PSSetShader(ps.get(), nullptr, 0);
    ID3D11ShaderResourceView* views[] = {view.get()};
    context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    const D3D11_VIEWPORT viewport{0, 0, 8, 8, 0, 0};
    context->RSSetViewports(1, &viewport);
    ID3D11RenderTargetView* targets[] = {target_view.get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    const float clear[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(target_view.get(), clear);
    context->DrawInstanced(4, 1, 0, 0);
    context->ClearState();

    const auto bytes = read_d3d11_texture(device, context, target.get());
    std::vector<std::uint16_t> pixels(64);
    std::memcpy(pixels.data(), bytes.data(), 128);
    return pixels;
}

TEST(standin_draw, covers_pixels_by_the_top_left_rule)
{
    // A box from 1.5 to 6.5 both ways: centres on its left and top edges are in, on its right and
    // bottom edges out.
    const auto pixels = draw_box_11({0.625f, 0.625f, 1.0f, 1.0f});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 5;
            EXPECT_EQ(pixels[y * 8 + x] != 0, inside) << x << "," << y;
        }
    }
}

TEST(standin_draw, culls_a_mirrored_quad_as_back_facing)
{
    const auto pixels = draw_box_11({-1.0f, 1.0f, 1.0f, 1.0f});
    for (const auto pixel : pixels) {
        EXPECT_EQ(pixel, 0u);
    }
}

// Direct3D 12: a root signature and pipeline state made the way the helper makes them, to be spoilt.
class standin_pipeline_12 : public ::testing::Test {
protected:
    void SetUp() override
    {
        compile(dx12_vertex_shader_source, "main", "vs_5_0", vs_code);
        compile(dx12_pixel_shader_source, "main", "ps_5_0", ps_code);
        parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameters[0].Constants = {0, 0, 4};
        parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameters[1].DescriptorTable = {1, &range};
        parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
        sampler.MaxLOD = FLT_MAX;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        root = {2, parameters, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    }

    com_ptr<ID3D12RootSignature> make_root(HRESULT& result, std::string* errors = nullptr)
    {
        com_ptr<ID3DBlob> blob, messages;
        result = D3D12SerializeRootSignature(&root, D3D_ROOT_SIGNATURE_VERSION_1, blob.put(), messages.put());
        if (errors && messages) {
            *errors = static_cast<const char*>(messages->GetBufferPointer());
        }
        com_ptr<ID3D12RootSignature> made;
        if (SUCCEEDED(result)) {
            result = d3d.device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                      IID_PPV_ARGS(made.put()));
        }
        return made;
    }

    D3D12_GRAPHICS_PIPELINE_STATE_DESC pipeline_desc(ID3D12RootSignature* signature)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = signature;
        desc.VS = {vs_code->GetBufferPointer(), vs_code->GetBufferSize()};
        desc.PS = {ps_code->GetBufferPointer(), ps_code->GetBufferSize()};
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        desc.SampleMask = 0xffffffffu;
        desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.InputLayout = {&element, 1};
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_B5G6R5_UNORM;
        desc.SampleDesc = {1, 0};
        return desc;
    }

    d3d12_setup d3d;
    com_ptr<ID3DBlob> vs_code, ps_code;
    D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER parameters[2]{};
    D3D12_STATIC_SAMPLER_DESC sampler{};
    D3D12_ROOT_SIGNATURE_DESC root{};
    D3D12_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
};

TEST_F(standin_pipeline_12, refuses_what_does_not_serve_the_shaders)
{
    HRESULT result = E_FAIL;
    auto signature = make_root(result);
    ASSERT_EQ(result, S_OK);
    com_ptr<ID3D12PipelineState> state;
    auto desc = pipeline_desc(signature.get());
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(state.put())), S_OK);

    auto no_layout = desc;
    no_layout.InputLayout = {};
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&no_layout, IID_PPV_ARGS(state.put())), E_INVALIDARG);
    auto blended = desc;
    blended.BlendState.RenderTarget[0].BlendEnable = TRUE;
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&blended, IID_PPV_ARGS(state.put())), E_INVALIDARG);
    auto swapped = desc;
    swapped.VS = desc.PS; // a pixel shader where the vertex shader goes
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&swapped, IID_PPV_ARGS(state.put())), E_INVALIDARG);

    // Without root constants at b0 the vertex shader has no PosScale.
    root.NumParameters = 1;
    root.pParameters = &parameters[1];
    auto no_constants = make_root(result);
    ASSERT_EQ(result, S_OK);
    desc.pRootSignature = no_constants.get();
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(state.put())), E_INVALIDARG);

    std::string errors;
    range.NumDescriptors = ~0u;
    root.NumParameters = 2;
    root.pParameters = parameters;
    make_root(result, &errors);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_FALSE(errors.empty());
}

TEST_F(standin_pipeline_12, lists_with_unknown_handles_or_addresses_do_not_close)
{
    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    ASSERT_EQ(d3d.device()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put())), S_OK);
    ASSERT_EQ(d3d.device()->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                              IID_PPV_ARGS(list.put())),
              S_OK);
    const D3D12_CPU_DESCRIPTOR_HANDLE nowhere{0x1000};
    list->OMSetRenderTargets(1, &nowhere, FALSE, nullptr);
    EXPECT_EQ(list->Close(), E_INVALIDARG);

    ASSERT_EQ(list->Reset(allocator.get(), nullptr), S_OK);
    const D3D12_VERTEX_BUFFER_VIEW stray{0x1234, 32, 8};
    list->IASetVertexBuffers(0, 1, &stray);
    EXPECT_EQ(list->Close(), E_INVALIDARG);

    // A draw without a pipeline is refused too.
    ASSERT_EQ(list->Reset(allocator.get(), nullptr), S_OK);
    list->DrawInstanced(4, 1, 0, 0);
    EXPECT_EQ(list->Close(), E_INVALIDARG);
}

} // namespace
} // namespace corvanta::testing
