/*
 * Holds the HLSL text of the colour-conversion pass for each API as string views over raw string
 * literals, which the renderer compiles when it starts. Each vertex shader takes a quad corner in
 * clip space and derives its texture coordinate from it. Each pixel shader samples the game's
 * picture and turns its RGB into Y, U and V by fixed linear weights.
 */
#include "helper/color_shaders.h"

namespace corvanta::helper {

// Tex = Pos * (0.5, -0.5) + 0.5 flips y between clip space and texture space: corner (-1, 1)
// samples texel (0, 0) and corner (1, -1) samples (1, 1). PosScale is multiplied component by
// component, so its x and y shrink the quad into the aspect-fit box.
const std::string_view dx11_vertex_shader_source = R"hlsl(
cbuffer ChangeOnResize : register(b0)
{
    float4 PosScale;
};

struct VS_INPUT
{
    float2 Pos : POSITION;
};

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float2 Tex : TEXCOORD0;
};

PS_INPUT VS(VS_INPUT input)
{
    PS_INPUT output;
    output.Pos = float4(input.Pos, 1.0f, 1.0f) * PosScale;
    output.Tex = input.Pos * float2(0.5f, -0.5f) + 0.5f;
    return output;
}
)hlsl";

// Y, U and V leave in red, green and blue, which the B5G6R5 target keeps at 5, 6 and 5 bits.
const std::string_view dx11_pixel_shader_source = R"hlsl(
Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct PS_INPUT
{
    float4 Pos : SV_POSITION;
    float2 Tex : TEXCOORD0;
};

float4 PS(PS_INPUT input) : SV_Target
{
    float3 rgb = txDiffuse.Sample(samLinear, input.Tex).rgb;
    float y = 0.257812f * rgb.r + 0.503906f * rgb.g + 0.0976562f * rgb.b + 0.0644531f;
    float u = -0.148438f * rgb.r - 0.289062f * rgb.g + 0.4375f * rgb.b + 0.501953f;
    float v = 0.4375f * rgb.r - 0.367188f * rgb.g - 0.0703125f * rgb.b + 0.501953f;
    return float4(y, u, v, 0.0f);
}
)hlsl";

const std::string_view dx12_vertex_shader_source = R"hlsl(
cbuffer vertexBuffer : register(b0)
{
    float4 PosScale;
};

struct VS_INPUT
{
    float2 pos : POSITION;
};

struct PS_INPUT
{
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
};

PS_INPUT main(VS_INPUT input)
{
    PS_INPUT output;
    output.pos = float4(input.pos, 0.0f, 1.0f) * PosScale;
    output.uv = input.pos * float2(0.5f, -0.5f) + 0.5f;
    return output;
}
)hlsl";

const std::string_view dx12_pixel_shader_source = R"hlsl(
struct PS_INPUT
{
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
};

SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);

float4 main(PS_INPUT input) : SV_Target
{
    float3 rgb = texture0.Sample(sampler0, input.uv).rgb;
    float y = 0.257812f * rgb.r + 0.503906f * rgb.g + 0.0976562f * rgb.b + 0.0644531f;
    float u = -0.148438f * rgb.r - 0.289062f * rgb.g + 0.4375f * rgb.b + 0.501953f;
    float v = 0.4375f * rgb.r - 0.367188f * rgb.g - 0.0703125f * rgb.b + 0.501953f;
    return float4(y, u, v, 1.0f);
}
)hlsl";

} // namespace corvanta::helper
