// The C++ twins of the project's HLSL shaders, which the stand-in runs where a GPU would run the
// compiled shaders. D3DCompile picks a twin by the fingerprint of the source text it is given.
#pragma once

#include "texel_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvanta_d3d {

enum class shader_stage { vertex, pixel };

// What a vertex shader hands the rasteriser: the clip-space position and one interpolated float4
// (the texture coordinate in x and y).
struct vertex_output {
    float4 position;
    float4 varying;
};

// The pixel shader's texture t0 seen through its sampler s0.
class texture_sampler {
public:
    virtual float4 sample(float u, float v) const = 0;

protected:
    ~texture_sampler() = default;
};

struct shader_twin {
    std::uint64_t fingerprint; // of the HLSL source, white space aside
    const char* entry_point;
    const char* target;
    shader_stage stage;
    const char* input_semantic; // vertex shaders: the one element they read
    std::uint32_t constant_count; // vertex shaders: 32-bit values read from register b0
    bool samples_texture;         // pixel shaders: read t0 through s0
    // input: the vertex element, missing components 0 (w 1); constants: register b0.
    vertex_output (*run_vertex)(const float4& input, std::span<const float> constants);
    float4 (*run_pixel)(const float4& varying, const texture_sampler& texture);
};

// FNV-1a 64 over the text without spaces, tabs and line breaks.
std::uint64_t source_fingerprint(std::string_view source);

const shader_twin* find_twin(std::uint64_t fingerprint, std::string_view entry_point, std::string_view target);

// The byte code D3DCompile hands out for a twin, and the twin that byte code names (null for anything
// else, or for a twin of the other stage).
std::vector<std::byte> byte_code_of(const shader_twin& twin);
const shader_twin* twin_of_byte_code(const void* code, std::size_t size, shader_stage stage);

} // namespace corvanta_d3d
