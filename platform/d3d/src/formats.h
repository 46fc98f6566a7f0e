// What the stand-in knows about each texel format.
#pragma once

#include <dxgi1_4.h>

namespace corvanta_d3d {

// Bytes of one texel; 0 for a format the stand-in does not support.
UINT bytes_per_texel(DXGI_FORMAT format);

// Formats of one family (a typeless format and its typed forms) can be copied into each other.
bool same_format_family(DXGI_FORMAT a, DXGI_FORMAT b);

} // namespace corvanta_d3d
