// The format of the texture the recorders share for a back buffer of a given format.
#pragma once

#include <dxgi1_4.h>

namespace corvanta::crash_video {

// The helper samples the shared texture and converts what it reads as the encoded colour the screen
// showed. An sRGB view would hand it decoded (linear) values and a typeless texture has no view at all,
// so the texture takes the plain UNORM member of the back buffer's format family, which a copy between
// the two fills byte for byte. Other formats are kept.
constexpr DXGI_FORMAT shared_texture_format(DXGI_FORMAT back_buffer)
{
    switch (back_buffer) {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
        return DXGI_FORMAT_R10G10B10A2_UNORM;
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        return DXGI_FORMAT_R16G16B16A16_UNORM;
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        return DXGI_FORMAT_R32G32B32A32_FLOAT; // the family has no UNORM member
    default:
        return back_buffer;
    }
}

constexpr bool is_srgb_format(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

} // namespace corvanta::crash_video
