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

float from_unorm(std::uint32_t value, unsigned bits)
{
    return static_cast<float>(value) / static_cast<float>((1u << bits) - 1);
}

// Clamped, NaN to 0, rounded to the nearest step.
std::uint32_t to_unorm(float value, unsigned bits)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    const float top = static_cast<float>((1u << bits) - 1);
    return static_cast<std::uint32_t>(std::min(value, 1.0f) * top + 0.5f);
}

float srgb_to_linear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

float half_to_float(std::uint16_t half)
{
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0) {
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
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
    if (magnitude >= 65520.0f) {
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    if (magnitude < 6.103515625e-05f) { // below the smallest normal half: in steps of 2^-24
        return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(std::nearbyint(std::ldexp(magnitude, 24))));
    }
    int exponent = 0;
    const float fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
    auto mantissa = static_cast<std::uint32_t>(std::nearbyint((fraction * 2.0f - 1.0f) * 1024.0f));
    auto biased = static_cast<std::uint32_t>(exponent - 1 + 15);
    if (mantissa == 1024) {
        mantissa = 0;
        ++biased;
    }
    return static_cast<std::uint16_t>(sign | (biased << 10) | mantissa);
}

} // namespace

bool has_codec(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B5G6R5_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return true;
    default:
        return false;
    }
}

float4 decode_texel(DXGI_FORMAT format, const std::byte* texel)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {load<float>(texel), load<float>(texel + 4), load<float>(texel + 8), load<float>(texel + 12)};
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return {half_to_float(load<std::uint16_t>(texel)), half_to_float(load<std::uint16_t>(texel + 2)),
                half_to_float(load<std::uint16_t>(texel + 4)), half_to_float(load<std::uint16_t>(texel + 6))};
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        return {from_unorm(load<std::uint16_t>(texel), 16), from_unorm(load<std::uint16_t>(texel + 2), 16),
                from_unorm(load<std::uint16_t>(texel + 4), 16), from_unorm(load<std::uint16_t>(texel + 6), 16)};
    case DXGI_FORMAT_R32G32_FLOAT:
        return {load<float>(texel), load<float>(texel + 4), 0.0f, 1.0f};
    case DXGI_FORMAT_R10G10B10A2_UNORM: {
        const auto packed = load<std::uint32_t>(texel);
        return {from_unorm(packed & 0x3ffu, 10), from_unorm((packed >> 10) & 0x3ffu, 10),
                from_unorm((packed >> 20) & 0x3ffu, 10), from_unorm(packed >> 30, 2)};
    }
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: {
        const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        const bool srgb = format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        float4 value{};
        for (int channel = 0; channel < 4; ++channel) {
            value[channel] = from_unorm(std::to_integer<std::uint32_t>(texel[channel]), 8);
        }
        if (bgra) {
            std::swap(value[0], value[2]);
        }
        if (srgb) {
            for (int channel = 0; channel < 3; ++channel) {
                value[channel] = srgb_to_linear(value[channel]);
            }
        }
        return value;
    }
    case DXGI_FORMAT_B5G6R5_UNORM: {
        const auto packed = load<std::uint16_t>(texel);
        return {from_unorm(packed >> 11, 5), from_unorm((packed >> 5) & 0x3fu, 6), from_unorm(packed & 0x1fu, 5),
                1.0f};
    }
    default:
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
}

void encode_texel(DXGI_FORMAT format, const float4& value, std::byte* texel)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        for (int channel = 0; channel < 4; ++channel) {
            store(texel + 4 * channel, value[channel]);
        }
        break;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        for (int channel = 0; channel < 4; ++channel) {
            store(texel + 2 * channel, float_to_half(value[channel]));
        }
        break;
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        for (int channel = 0; channel < 4; ++channel) {
            store(texel + 2 * channel, static_cast<std::uint16_t>(to_unorm(value[channel], 16)));
        }
        break;
    case DXGI_FORMAT_R32G32_FLOAT:
        store(texel, value[0]);
        store(texel + 4, value[1]);
        break;
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        store(texel, to_unorm(value[0], 10) | (to_unorm(value[1], 10) << 10) | (to_unorm(value[2], 10) << 20) |
                         (to_unorm(value[3], 2) << 30));
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: {
        const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        const bool srgb = format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        float4 stored = value;
        if (srgb) {
            for (int channel = 0; channel < 3; ++channel) {
                stored[channel] = linear_to_srgb(stored[channel]);
            }
        }
        if (bgra) {
            std::swap(stored[0], stored[2]);
        }
        for (int channel = 0; channel < 4; ++channel) {
            texel[channel] = static_cast<std::byte>(to_unorm(stored[channel], 8));
        }
        break;
    }
    case DXGI_FORMAT_B5G6R5_UNORM:
        store(texel, static_cast<std::uint16_t>((to_unorm(value[0], 5) << 11) | (to_unorm(value[1], 6) << 5) |
                                                to_unorm(value[2], 5)));
        break;
    default:
        break;
    }
}

} // namespace corvanta_d3d
