// Texels as the shaders see them: decoded to four floats for sampling and resolving, encoded back for
// render targets and clears. The same conversions a GPU applies (UNORM scaling, sRGB, half floats).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dxgi1_4.h>

namespace corvanta_d3d {

using float4 = std::array<float, 4>;

// One format's conversions, looked up once for a whole surface. Decoding gives missing channels 0 and
// a missing alpha 1.
struct texel_codec {
    float4 (*decode)(const std::byte* texel);
    void (*encode)(const float4& value, std::byte* texel);
};

// The codec of a typed format the stand-in can sample, render to and resolve; null for any other.
const texel_codec* codec_of(DXGI_FORMAT format);
inline bool has_codec(DXGI_FORMAT format)
{
    return codec_of(format) != nullptr;
}

// The conversions of the formats the helper converts every frame (a game's 8-bit picture into packed
// B5G6R5), here so that a draw can inline them instead of calling a codec for every texel.

inline float from_unorm(std::uint32_t value, unsigned bits)
{
    return static_cast<float>(value) / static_cast<float>((1u << bits) - 1);
}

// Clamped, NaN to 0, rounded to the nearest step.
inline std::uint32_t to_unorm(float value, unsigned bits)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    const float top = static_cast<float>((1u << bits) - 1);
    return static_cast<std::uint32_t>(std::min(value, 1.0f) * top + 0.5f);
}

// Every value of an 8-bit channel, decoded once with from_unorm and the sRGB curve.
struct byte_channel_values {
    std::array<float, 256> unorm{};
    std::array<float, 256> srgb{};
};
extern const byte_channel_values byte_channels;

template <bool bgra, bool srgb>
float4 decode_bytes(const std::byte* texel)
{
    const auto& colour = srgb ? byte_channels.srgb : byte_channels.unorm;
    const auto channel = [&](int at) { return std::to_integer<std::uint8_t>(texel[at]); };
    return {colour[channel(bgra ? 2 : 0)], colour[channel(1)], colour[channel(bgra ? 0 : 2)],
            byte_channels.unorm[channel(3)]};
}

inline void encode_b5g6r5(const float4& value, std::byte* texel)
{
    const auto packed = static_cast<std::uint16_t>((to_unorm(value[0], 5) << 11) | (to_unorm(value[1], 6) << 5) |
                                                   to_unorm(value[2], 5));
    std::memcpy(texel, &packed, sizeof packed);
}

} // namespace corvanta_d3d
