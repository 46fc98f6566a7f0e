// What the read-back needs to know of each DXGI format: how long its rows are, how many rows a level
// has, and which formats are typeless or depth-stencil. Formats are DXGI format numbers.
#pragma once

#include <cstdint>

#include <dxgi1_4.h>

namespace corvanta::helper::dxgi_format_info {

// Bits of one pixel (of one block row for the compressed formats); 0 for an unknown number.
std::uint32_t bits_per_pixel(std::uint32_t format);

// Row and slice pitch of a w x h level. Flags: 0x1000 counts only whole 4x4 blocks of the compressed
// formats; 0x10000, 0x20000 and 0x40000 force 24, 16 or 8 bits per pixel; 0x200, 0x8, 0x4, 0x2 and 0x1
// align rows to 4096, 64, 32, 16 or 4 bytes. E_INVALIDARG for an unknown format or a pitch that
// overflows.
HRESULT compute_pitch(std::uint32_t format, std::uint64_t width, std::uint64_t height, std::uint32_t flags,
                      std::uint64_t& row_pitch, std::uint64_t& slice_pitch);

// Rows to copy for a level of height h (block rows for the compressed formats).
std::uint64_t count_scan_lines(std::uint32_t format, std::uint64_t height);

bool is_depth_stencil(std::uint32_t format);
// `partial_typeless` is the answer for the formats that are typeless in one channel only.
bool is_typeless(std::uint32_t format, bool partial_typeless);
std::uint32_t typeless_to_unorm(std::uint32_t format);
std::uint32_t typeless_to_float(std::uint32_t format);

std::uint64_t count_mip_levels(std::uint64_t width, std::uint64_t height, std::uint64_t depth = 1);
// A requested count of 0 becomes the full chain, and a count beyond it is refused (false).
bool check_mip_levels_2d(std::uint64_t width, std::uint64_t height, std::uint64_t& mip_levels);
bool check_mip_levels_3d(std::uint64_t width, std::uint64_t height, std::uint64_t depth, std::uint64_t& mip_levels);

} // namespace corvanta::helper::dxgi_format_info
