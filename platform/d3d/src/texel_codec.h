// Texels as the shaders see them: decoded to four floats for sampling and resolving, encoded back for
// render targets and clears. The same conversions a GPU applies (UNORM scaling, sRGB, half floats).
#pragma once

#include <array>
#include <cstddef>

#include <dxgi1_4.h>

namespace corvanta_d3d {

using float4 = std::array<float, 4>;

// True for the typed formats the stand-in can sample, render to and resolve.
bool has_codec(DXGI_FORMAT format);

// Missing channels read as 0, a missing alpha as 1. Only for formats with a codec.
float4 decode_texel(DXGI_FORMAT format, const std::byte* texel);
void encode_texel(DXGI_FORMAT format, const float4& value, std::byte* texel);

} // namespace corvanta_d3d
