/*
 * Maps each supported DXGI format to its texel size and a family number. A family groups a
 * typeless format with its typed forms, and the numbers only need to differ between families.
 * Unlisted formats get size 0 and family 0. The copy and resolve checks combine family membership
 * with is_typeless.
 */
#include "formats.h"

namespace corvanta_d3d {
namespace {

struct format_facts {
    UINT texel_bytes;
    int family;
};

format_facts facts_of(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {16, 1};
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        return {8, 2};
    case DXGI_FORMAT_R32G32_FLOAT:
        // R32G32_FLOAT is alone in its family, so it is compatible only with itself.
        return {8, 3};
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return {4, 4};
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return {4, 5};
    case DXGI_FORMAT_B5G6R5_UNORM:
        return {2, 6};
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return {4, 7};
    default:
        return {0, 0};
    }
}

} // namespace

UINT bytes_per_texel(DXGI_FORMAT format)
{
    return facts_of(format).texel_bytes;
}

bool same_format_family(DXGI_FORMAT a, DXGI_FORMAT b)
{
    // Family 0 marks an unsupported format, so two unsupported formats never count as one family.
    const auto family = facts_of(a).family;
    return family != 0 && family == facts_of(b).family;
}

bool is_typeless(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        return true;
    default:
        return false;
    }
}

bool resolve_formats_fit(DXGI_FORMAT destination, DXGI_FORMAT source, DXGI_FORMAT format)
{
    // The resolve format itself must be typed, and all three formats must share a family.
    if (is_typeless(format) || !same_format_family(destination, source) || !same_format_family(format, source)) {
        return false;
    }
    if (!is_typeless(destination) && !is_typeless(source)) {
        // When both resources are typed, all three formats must be identical.
        return destination == source && format == source;
    }
    if (is_typeless(destination) && is_typeless(source)) {
        // When both resources are typeless, they must share one format; format is already known to
        // be a typed member of their family.
        return destination == source;
    }
    // In the mixed case the format must be the typed side's. For example, an R8G8B8A8_TYPELESS
    // destination with an R8G8B8A8_UNORM source needs R8G8B8A8_UNORM.
    return format == (is_typeless(destination) ? source : destination);
}

} // namespace corvanta_d3d
