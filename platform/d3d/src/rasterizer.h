// The stand-in's GPU: draws triangles with the shader twins into a render target, clears targets and
// resolves multisampled textures. Shared by the Direct3D 11 context and the Direct3D 12 queues.
#pragma once

#include "resource_memory.h"
#include "shader_twins.h"
#include "texel_codec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <d3dcommon.h>

namespace corvanta_d3d {

// The first level of a 2D texture with all its sample planes.
struct target_surface {
    texel_view view;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::uint32_t samples = 1;
    std::size_t sample_pitch = 0;
};

struct sampled_texture {
    texel_view view; // the most detailed level
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

enum class filter_kind { point, linear };

// The address modes' numbers are those of both APIs.
struct sampler_settings {
    filter_kind filter = filter_kind::linear;
    std::uint32_t address_u = 3; // clamp
    std::uint32_t address_v = 3;
    float4 border{};
};

// A sampler description's filter number as the stand-in filters it.
filter_kind filter_of(std::uint32_t filter);

struct raster_settings {
    std::uint32_t cull = 3; // 1 none, 2 front, 3 back (both APIs)
    bool front_counter_clockwise = false;
    bool depth_clip = true;
};

struct viewport_box {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float min_depth = 0;
    float max_depth = 1;
};

struct pixel_rect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

struct vertex_stream {
    const std::byte* data = nullptr;
    std::size_t size = 0;            // bytes from data on
    std::uint32_t stride = 0;
    DXGI_FORMAT element_format = DXGI_FORMAT_UNKNOWN; // R32G32_FLOAT or a wider float format
    std::uint32_t element_offset = 0;
};

struct draw_call {
    target_surface target;
    viewport_box viewport;
    std::optional<pixel_rect> scissor;
    raster_settings raster;
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    vertex_stream vertices;
    const shader_twin* vertex_shader = nullptr;
    const shader_twin* pixel_shader = nullptr;
    std::array<float, 16> constants{}; // the vertex shader's b0
    std::optional<sampled_texture> texture; // the pixel shader's t0
    sampler_settings sampler;
    std::uint32_t vertex_count = 0;
    std::uint32_t start_vertex = 0;
};

// Elements the vertex stream can feed a twin.
bool is_vertex_element_format(DXGI_FORMAT format);

void draw(const draw_call& call);
// The whole target when `rects` is empty.
void clear(const target_surface& target, const float4& colour, std::span<const pixel_rect> rects);
// Averages every sample of `source` into `destination` (same size, single sample), both taken as
// `format`.
void resolve(const target_surface& destination, const target_surface& source, DXGI_FORMAT format);

} // namespace corvanta_d3d
