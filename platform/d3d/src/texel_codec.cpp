/*
 * Converts single texels between their stored bytes and a float4, for the ten DXGI formats that
 * codec_of maps to a decode and encode pair; any other format gives null. Byte loads and stores go
 * through memcpy, so texels need no alignment. Half floats and sRGB are converted by hand here.
 * byte_channels is a table of all 256 byte values in unorm and sRGB-decoded form, built once at
 * static initialisation.
 */
#include "texel_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvanta_d3d {
namespace {

template <class T>
T load(const std::byte* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void store(std::byte* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// The sRGB curve: linear below 0.04045 and a 2.4 power above; the input is not clamped.
float srgb_to_linear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float value)
{
    // Clamped first, so out-of-range values store as 0 or 1.
    value = std::clamp(value, 0.0f, 1.0f);
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

float half_to_float(std::uint16_t half)
{
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    // Exponent 0 holds zero and subnormals, valued at mantissa times 2^-24: mantissa 1 gives
    // 2^-24, and mantissa 0 with the sign set gives -0.
    if (exponent == 0) {
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    // Exponent 31 is infinity for mantissa 0 and NaN otherwise, widened to the float exponent of
    // all ones.
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    // Rebiasing from 15 to 127 adds 112: half 0x3c00 has exponent 15 and mantissa 0, so the float
    // exponent is 127 and the value 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

std::uint16_t float_to_half(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    if (std::isnan(value)) {
        return static_cast<std::uint16_t>(sign | 0x7e00u);
    }
    const float magnitude = std::fabs(value);
    // 65504 is the largest half; from 65520 on, rounding would go past it, so the result is an
    // infinity of the same sign.
    if (magnitude >= 65520.0f) {
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    if (magnitude < 6.103515625e-05f) { // below the smallest normal half: in steps of 2^-24
        // If rounding reaches 1024, the result is 0x0400, which is exactly the smallest normal
        // half, so that case needs no special handling.
        return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(std::nearbyint(std::ldexp(magnitude, 24))));
    }
    int exponent = 0;
    const float fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
    // 1.0 gives fraction 0.5 and exponent 1, so mantissa 0 and biased exponent 15: 0x3c00.
    auto mantissa = static_cast<std::uint32_t>(std::nearbyint((fraction * 2.0f - 1.0f) * 1024.0f));
    auto biased = static_cast<std::uint32_t>(exponent - 1 + 15);
    // 2047.9 rounds its mantissa to 1024, so it becomes mantissa 0 one exponent up, the half for
    // 2048.
    if (mantissa == 1024) {
        mantissa = 0;
        ++biased;
    }
    return static_cast<std::uint16_t>(sign | (biased << 10) | mantissa);
}

byte_channel_values decode_every_byte()
{
    byte_channel_values values;
    for (std::uint32_t value = 0; value < 256; ++value) {
        values.unorm[value] = from_unorm(value, 8);
        values.srgb[value] = srgb_to_linear(values.unorm[value]);
    }
    return values;
}

float4 decode_rgba32f(const std::byte* texel)
{
    return {load<float>(texel), load<float>(texel + 4), load<float>(texel + 8), load<float>(texel + 12)};
}

void encode_rgba32f(const float4& value, std::byte* texel)
{
    for (int channel = 0; channel < 4; ++channel) {
        store(texel + 4 * channel, value[channel]);
    }
}

float4 decode_rgba16f(const std::byte* texel)
{
    return {half_to_float(load<std::uint16_t>(texel)), half_to_float(load<std::uint16_t>(texel + 2)),
            half_to_float(load<std::uint16_t>(texel + 4)), half_to_float(load<std::uint16_t>(texel + 6))};
}

void encode_rgba16f(const float4& value, std::byte* texel)
{
    for (int channel = 0; channel < 4; ++channel) {
        store(texel + 2 * channel, float_to_half(value[channel]));
    }
}

float4 decode_rgba16(const std::byte* texel)
{
    return {from_unorm(load<std::uint16_t>(texel), 16), from_unorm(load<std::uint16_t>(texel + 2), 16),
            from_unorm(load<std::uint16_t>(texel + 4), 16), from_unorm(load<std::uint16_t>(texel + 6), 16)};
}

void encode_rgba16(const float4& value, std::byte* texel)
{
    for (int channel = 0; channel < 4; ++channel) {
        store(texel + 2 * channel, static_cast<std::uint16_t>(to_unorm(value[channel], 16)));
    }
}

float4 decode_rg32f(const std::byte* texel)
{
    // Formats without blue or alpha decode them as 0 and 1.
    return {load<float>(texel), load<float>(texel + 4), 0.0f, 1.0f};
}

void encode_rg32f(const float4& value, std::byte* texel)
{
    // Only red and green are stored; the blue and alpha of the value are dropped.
    store(texel, value[0]);
    store(texel + 4, value[1]);
}

float4 decode_rgb10a2(const std::byte* texel)
{
    const auto packed = load<std::uint32_t>(texel);
    // Red is in bits 0-9, green in 10-19, blue in 20-29 and alpha in the top two bits.
    return {from_unorm(packed & 0x3ffu, 10), from_unorm((packed >> 10) & 0x3ffu, 10),
            from_unorm((packed >> 20) & 0x3ffu, 10), from_unorm(packed >> 30, 2)};
}

void encode_rgb10a2(const float4& value, std::byte* texel)
{
    store(texel, to_unorm(value[0], 10) | (to_unorm(value[1], 10) << 10) | (to_unorm(value[2], 10) << 20) |
                     (to_unorm(value[3], 2) << 30));
}

template <bool bgra, bool srgb>
void encode_bytes(const float4& value, std::byte* texel)
{
    float4 stored = value;
    // Only red, green and blue go through the sRGB curve; alpha stays linear.
    if (srgb) {
        for (int channel = 0; channel < 3; ++channel) {
            stored[channel] = linear_to_srgb(stored[channel]);
        }
    }
    // The value is in RGBA order; swapping red and blue makes the bytes land as B, G, R, A.
    if (bgra) {
        std::swap(stored[0], stored[2]);
    }
    for (int channel = 0; channel < 4; ++channel) {
        texel[channel] = static_cast<std::byte>(to_unorm(stored[channel], 8));
    }
}

float4 decode_b5g6r5(const std::byte* texel)
{
    const auto packed = load<std::uint16_t>(texel);
    // Red is the top five bits, green the middle six and blue the low five; alpha reads as 1.
    return {from_unorm(packed >> 11, 5), from_unorm((packed >> 5) & 0x3fu, 6), from_unorm(packed & 0x1fu, 5), 1.0f};
}

constexpr texel_codec rgba32f{decode_rgba32f, encode_rgba32f};
constexpr texel_codec rgba16f{decode_rgba16f, encode_rgba16f};
constexpr texel_codec rgba16{decode_rgba16, encode_rgba16};
constexpr texel_codec rg32f{decode_rg32f, encode_rg32f};
constexpr texel_codec rgb10a2{decode_rgb10a2, encode_rgb10a2};
constexpr texel_codec rgba8{decode_bytes<false, false>, encode_bytes<false, false>};
constexpr texel_codec rgba8_srgb{decode_bytes<false, true>, encode_bytes<false, true>};
constexpr texel_codec bgra8{decode_bytes<true, false>, encode_bytes<true, false>};
constexpr texel_codec bgra8_srgb{decode_bytes<true, true>, encode_bytes<true, true>};
constexpr texel_codec b5g6r5{decode_b5g6r5, encode_b5g6r5};

} // namespace

const byte_channel_values byte_channels = decode_every_byte();

const texel_codec* codec_of(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return &rgba32f;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return &rgba16f;
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        return &rgba16;
    case DXGI_FORMAT_R32G32_FLOAT:
        return &rg32f;
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return &rgb10a2;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return &rgba8;
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return &rgba8_srgb;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return &bgra8;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return &bgra8_srgb;
    case DXGI_FORMAT_B5G6R5_UNORM:
        return &b5g6r5;
    default:
        return nullptr;
    }
}

} // namespace corvanta_d3d
