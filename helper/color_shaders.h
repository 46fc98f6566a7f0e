// The colour-conversion pass that turns the game's picture into packed studio-range YUV (Y in red, U in
// green, V in blue of a B5G6R5 target), as HLSL compiled when the renderer starts.
#pragma once

#include <string_view>

namespace corvanta::helper {

// Direct3D 11: entry points "VS" (vs_4_0) and "PS" (ps_4_0). The whole source texture is drawn into
// the aspect-fit box that PosScale gives.
extern const std::string_view dx11_vertex_shader_source;
extern const std::string_view dx11_pixel_shader_source;

// Direct3D 12: entry point "main" (vs_5_0, ps_5_0). Like Direct3D 11, the whole source texture is drawn
// into the aspect-fit box, so one game gives one picture on both APIs.
extern const std::string_view dx12_vertex_shader_source;
extern const std::string_view dx12_pixel_shader_source;

} // namespace corvanta::helper
