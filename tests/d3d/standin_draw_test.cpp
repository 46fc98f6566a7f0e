// Drawing in the Direct3D stand-in: the compiler recognises only the project's shaders, and a draw covers
// pixels by the rasterisation rules and culls back faces. Direct3D 12 draws are in standin_draw_12_test.cpp.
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

// All four helper shaders compile with their own entry points and profiles, and leading white
// space does not matter. A one-constant edit, a different entry point or profile, and an added
// macro are each expected to fail.
TEST(standin_compiler, knows_the_projects_shaders_by_their_source)
{
    com_ptr<ID3DBlob> code;
    EXPECT_EQ(compile_shader(dx11_vertex_shader_source, "VS", "vs_4_0", code), S_OK);
    EXPECT_EQ(compile_shader(dx11_pixel_shader_source, "PS", "ps_4_0", code), S_OK);
    EXPECT_EQ(compile_shader(dx12_vertex_shader_source, "main", "vs_5_0", code), S_OK);
    EXPECT_EQ(compile_shader(dx12_pixel_shader_source, "main", "ps_5_0", code), S_OK);
    // White space does not change a shader.
    std::string reflowed(dx11_pixel_shader_source);
    reflowed.insert(0, "\r\n\t  ");
    EXPECT_EQ(compile_shader(reflowed, "PS", "ps_4_0", code), S_OK);

    std::string errors;
    std::string edited(dx11_pixel_shader_source);
    // "0.257812f" is 9 characters long, so exactly that constant is replaced.
    edited.replace(edited.find("0.257812f"), 9, "0.299000f");
    EXPECT_EQ(compile_shader(edited, "PS", "ps_4_0", code, &errors), E_FAIL);
    // The failed compile is expected to leave `code` empty, although the previous call had filled
    // it.
    EXPECT_FALSE(code);
    EXPECT_NE(errors.find("no C++ twin for this shader (fingerprint 0x"), std::string::npos) << errors;
    EXPECT_EQ(compile_shader(dx11_pixel_shader_source, "main", "ps_4_0", code), E_FAIL);
    EXPECT_EQ(compile_shader(dx11_pixel_shader_source, "PS", "ps_5_0", code), E_FAIL);
    const D3D_SHADER_MACRO defines[] = {{"FAST", "1"}, {nullptr, nullptr}};
    // The source, entry point and profile are the ones that compiled above; only the FAST=1 define
    // differs.
    EXPECT_EQ(D3DCompile(dx11_pixel_shader_source.data(), dx11_pixel_shader_source.size(), nullptr, defines, nullptr,
                         "PS", "ps_4_0", 0, 0, code.put(), nullptr),
              E_FAIL);
}

// The Direct3D 11 colour pass over a white source into an 8x8 B5G6R5 target, the box scaled by `scale`.
std::vector<std::uint16_t> draw_box_11(const std::array<float, 4>& scale)
{
    // Each call makes its own device and context, so the draws in one test share no state.
    auto d3d = make_d3d11();
    auto* device = d3d.device.get();
    auto* context = d3d.context.get();
    std::vector<std::byte> white(8 * 8 * 4, std::byte{255});
    auto source = make_d3d11_texture(device, 8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, white);
    // 128 zero bytes: 64 B5G6R5 pixels of two bytes each.
    auto target = make_d3d11_texture(device, 8, 8, DXGI_FORMAT_B5G6R5_UNORM, std::vector<std::byte>(128));

    com_ptr<ID3DBlob> vs_code, ps_code;
    compile_shader(dx11_vertex_shader_source, "VS", "vs_4_0", vs_code);
    compile_shader(dx11_pixel_shader_source, "PS", "ps_4_0", ps_code);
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
    // The shader reads POSITION, so a layout that offers only COLOR is expected to be refused.
    EXPECT_EQ(device->CreateInputLayout(&wrong, 1, vs_code->GetBufferPointer(), vs_code->GetBufferSize(),
                                        refused.put()),
              E_INVALIDARG);

    const float corners[] = {-1, -1, -1, 1, 1, -1, 1, 1};
    const D3D11_BUFFER_DESC vertex_desc{sizeof corners, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vertex_data{corners, 0, 0};
    // 16 bytes hold the four floats of `scale`.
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
    // The target is cleared to zero, so any nonzero pixel was written by the draw.
    context->ClearRenderTargetView(target_view.get(), clear);
    context->DrawInstanced(4, 1, 0, 0);
    // No rasterizer state is ever bound, so the default applies and culls back faces.
    context->ClearState();

    const auto bytes = read_d3d11_texture(device, context, target.get());
    std::vector<std::uint16_t> pixels(64);
    // 128 bytes read back become 64 16-bit pixels, row by row, so pixel (x,y) is at y * 8 + x.
    std::memcpy(pixels.data(), bytes.data(), 128);
    return pixels;
}

// The shader scales the corners by 0.625, giving -0.625 and 0.625. The viewport maps x to (x + 1)
// * 4, so the edges fall at 1.5 and 6.5, and the same on y. Pixel centres sit at n + 0.5. The
// centre 1.5 lies on the top-left edge and is in; 6.5 lies on the bottom-right edge and is out; so
// columns and rows 1 to 5 are covered.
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
    // A scale of -1 on x mirrors the quad and reverses its winding, so the default rasterizer
    // state culls it and every pixel stays at the cleared zero.
    const auto pixels = draw_box_11({-1.0f, 1.0f, 1.0f, 1.0f});
    for (const auto pixel : pixels) {
        EXPECT_EQ(pixel, 0u);
    }
}

} // namespace
} // namespace corvanta::testing
