// What the stand-in knows about each texel format.
#pragma once

#include <dxgi1_4.h>

namespace corvanta_d3d {

// Bytes of one texel; 0 for a format the stand-in does not support.
UINT bytes_per_texel(DXGI_FORMAT format);

// Formats of one family (a typeless format and its typed forms) can be copied into each other.
bool same_format_family(DXGI_FORMAT a, DXGI_FORMAT b);

bool is_typeless(DXGI_FORMAT format);

// The formats ResolveSubresource accepts (the caller checks that `format` itself can be resolved): two
// typed resources of one format, which `format` names; a typed and a typeless one of a family, `format`
// the typed one's; two of one typeless format, `format` a typed member of their family.
bool resolve_formats_fit(DXGI_FORMAT destination, DXGI_FORMAT source, DXGI_FORMAT format);

} // namespace corvanta_d3d
