#include "shader_twins.h"

#include <array>
#include <cstring>

namespace corvanta_d3d {
namespace {

constexpr std::uint32_t byte_code_magic = 0x48535643; // "CVSH"

// The studio-range BT.601 conversion both colour pixel shaders apply.
float4 rgb_to_yuv(const float4& rgb, float alpha)
{
    const float r = rgb[0];
    const float g = rgb[1];
    const float b = rgb[2];
    return {0.257812f * r + 0.503906f * g + 0.0976562f * b + 0.0644531f,
            -0.148438f * r - 0.289062f * g + 0.4375f * b + 0.501953f,
            0.4375f * r - 0.367188f * g - 0.0703125f * b + 0.501953f, alpha};
}

float constant(std::span<const float> constants, std::size_t index)
{
    return index < constants.size() ? constants[index] : 0.0f;
}

// Direct3D 11 colour pass: the whole source into the PosScale box.
vertex_output dx11_colour_vs(const float4& input, std::span<const float> pos_scale)
{
    vertex_output out{};
    out.position = {input[0] * constant(pos_scale, 0), input[1] * constant(pos_scale, 1),
                    1.0f * constant(pos_scale, 2), 1.0f * constant(pos_scale, 3)};
    out.varying = {input[0] * 0.5f + 0.5f, input[1] * -0.5f + 0.5f, 0.0f, 0.0f};
    return out;
}

float4 dx11_colour_ps(const float4& varying, const texture_sampler& texture)
{
    return rgb_to_yuv(texture.sample(varying[0], varying[1]), 0.0f);
}

// Direct3D 12 colour pass: the whole source into the PosScale box, as for Direct3D 11.
vertex_output dx12_colour_vs(const float4& input, std::span<const float> pos_scale)
{
    vertex_output out{};
    out.position = {input[0] * constant(pos_scale, 0), input[1] * constant(pos_scale, 1),
                    0.0f * constant(pos_scale, 2), 1.0f * constant(pos_scale, 3)};
    out.varying = {input[0] * 0.5f + 0.5f, input[1] * -0.5f + 0.5f, 0.0f, 0.0f};
    return out;
}

float4 dx12_colour_ps(const float4& varying, const texture_sampler& texture)
{
    return rgb_to_yuv(texture.sample(varying[0], varying[1]), 1.0f);
}

// The Direct3D 11 and 12 colour passes, vertex then pixel shader each. The fingerprints are those of the
// sources in helper/color_shaders.cpp. A source that changes needs its twin changed to match, and its
// new fingerprint (D3DCompile's error text gives it) entered here.
const std::array<shader_twin, 4> twins{{
    {0x7959f2e24158761dull, "VS", "vs_4_0", shader_stage::vertex, "POSITION", 4, false, dx11_colour_vs, nullptr},
    {0xf40dbf6baab4f000ull, "PS", "ps_4_0", shader_stage::pixel, nullptr, 0, true, nullptr, dx11_colour_ps},
    {0xe660d37a7e7a28cbull, "main", "vs_5_0", shader_stage::vertex, "POSITION", 4, false, dx12_colour_vs, nullptr},
    {0x7120de1f8de517c7ull, "main", "ps_5_0", shader_stage::pixel, nullptr, 0, true, nullptr, dx12_colour_ps},
}};

struct byte_code_header {
    std::uint32_t magic;
    std::uint32_t twin;
};

} // namespace

std::uint64_t source_fingerprint(std::string_view source)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : source) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

const shader_twin* find_twin(std::uint64_t fingerprint, std::string_view entry_point, std::string_view target)
{
    for (const auto& twin : twins) {
        if (twin.fingerprint == fingerprint && entry_point == twin.entry_point && target == twin.target) {
            return &twin;
        }
    }
    return nullptr;
}

std::vector<std::byte> byte_code_of(const shader_twin& twin)
{
    const byte_code_header header{byte_code_magic, static_cast<std::uint32_t>(&twin - twins.data())};
    std::vector<std::byte> code(sizeof header);
    std::memcpy(code.data(), &header, sizeof header);
    return code;
}

const shader_twin* twin_of_byte_code(const void* code, std::size_t size, shader_stage stage)
{
    byte_code_header header{};
    if (!code || size != sizeof header) {
        return nullptr;
    }
    std::memcpy(&header, code, sizeof header);
    if (header.magic != byte_code_magic || header.twin >= twins.size() || twins[header.twin].stage != stage) {
        return nullptr;
    }
    return &twins[header.twin];
}

} // namespace corvanta_d3d
