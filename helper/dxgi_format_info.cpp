/*
 * Answers the size questions a texture read-back asks of a DXGI format number: bits per pixel, row
 * and slice pitch of a level, rows to copy, mip chain length, and which numbers are typeless or
 * depth-stencil. Formats are grouped by inclusive number ranges through in(). Every pitch product
 * goes through the overflow-checked multiply and add, so compute_pitch fails instead of wrapping.
 */
#include "helper/dxgi_format_info.h"

#include <algorithm>

namespace corvanta::helper::dxgi_format_info {
namespace {

bool in(std::uint32_t format, std::uint32_t first, std::uint32_t last)
{
    // Both ends inclusive: in(f, 70, 72) holds for 70, 71 and 72.
    return format >= first && format <= last;
}

bool is_bc_8_byte(std::uint32_t format)
{
    // Every number here also lies inside is_compressed's ranges, so callers must test this set
    // first.
    return in(format, 70, 72) || in(format, 79, 81);
}

bool is_compressed(std::uint32_t format)
{
    return in(format, 70, 84) || in(format, 94, 99);
}

// (a * b) into `out`; false when it does not fit 64 bits.
bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    // The builtin leaves the wrapped product in out even on overflow, so callers stop at the first
    // false.
    return !__builtin_mul_overflow(a, b, &out);
}

bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    return !__builtin_add_overflow(a, b, &out);
}

// A row of `bits` bits in whole units of `unit_bytes` bytes.
bool round_row(std::uint64_t bits, std::uint64_t unit_bits, std::uint64_t unit_bytes, std::uint64_t& row)
{
    std::uint64_t padded = 0;
    // Rounds up to whole units before scaling: 100 bits in 32-bit units of 4 bytes gives (100 +
    // 31) / 32 = 4 units, row 16. Callers pass unit_bits of 8 or more.
    return add(bits, unit_bits - 1, padded) && multiply(padded / unit_bits, unit_bytes, row);
}

} // namespace

std::uint32_t bits_per_pixel(std::uint32_t format)
{
    if (in(format, 1, 4)) {
        return 128;
    }
    if (in(format, 5, 8)) {
        return 96;
    }
    if (in(format, 9, 22)) {
        return 64;
    }
    if (in(format, 23, 47)) {
        return 32;
    }
    if (in(format, 48, 59)) {
        return 16;
    }
    if (in(format, 60, 65)) {
        return 8;
    }
    switch (format) {
    case 66:
        return 1;
    case 67:
    case 68:
    case 69:
        return 32;
    case 85:
    case 86:
        return 16;
    case 100:
    case 101:
    case 107:
        return 32;
    case 102:
    case 108:
    case 109:
        return 64;
    case 103:
    case 106:
    case 110:
        return 12;
    case 104:
    case 105:
        return 24;
    case 111:
    case 112:
    case 113:
        return 8;
    case 114:
    case 115:
        return 16;
    case 116:
    case 117:
    case 189:
        return 32;
    case 118:
    case 119:
    case 120:
        return 24;
    case 130:
    case 131:
    case 132:
        return 16;
    case 190:
        return 8;
    default:
        break;
    }
    // For compressed formats the value is per pixel over a 4x4 block, matching compute_pitch's
    // blocks: 4 bits × 16 pixels = 8 bytes, 8 bits × 16 = 16 bytes.
    if (is_bc_8_byte(format)) {
        return 4;
    }
    if (is_compressed(format)) {
        return 8;
    }
    if (in(format, 87, 93)) {
        return 32;
    }
    // 0 marks an unknown number; compute_pitch turns it into E_INVALIDARG.
    return 0;
}

HRESULT compute_pitch(std::uint32_t format, std::uint64_t width, std::uint64_t height, std::uint32_t flags,
                      std::uint64_t& row_pitch, std::uint64_t& slice_pitch)
{
    // Outputs are zeroed first, so a failed call leaves 0 in both.
    row_pitch = 0;
    slice_pitch = 0;
    std::uint64_t row = 0;
    std::uint64_t slice = 0;
    bool ok = true;
    if (is_compressed(format)) {
        const std::uint64_t block_bytes = is_bc_8_byte(format) ? 8 : 16;
        // Whole blocks only: width 10 gives 10 / 4 = 2 blocks; a level narrower than 4 gives 0,
        // raised to a 1-byte row, and the slice likewise to at least 1.
        if ((flags & 0x1000u) != 0) {
            ok = multiply(width / 4, block_bytes, row);
            row = std::max<std::uint64_t>(1, row);
            ok = ok && multiply(row, height / 4, slice);
            slice = std::max<std::uint64_t>(1, slice);
        } else {
            // Partial blocks count as whole, at least one per dimension: width 10 with 16-byte
            // blocks gives (10 + 3) / 4 = 3 blocks, row 48.
            ok = multiply(std::max<std::uint64_t>(1, (width + 3) / 4), block_bytes, row) &&
                 multiply(row, std::max<std::uint64_t>(1, (height + 3) / 4), slice);
        }
    } else if (format == 68 || format == 69 || format == 107) {
        // Two pixels share 4 bytes, width rounded up: width 5 gives 3 × 4 = 12 bytes.
        ok = multiply((width + 1) / 2, 4, row) && multiply(row, height, slice);
    } else if (format == 108 || format == 109) {
        ok = multiply((width + 1) / 2, 8, row) && multiply(row, height, slice);
    } else if (format == 103 || format == 106) {
        // Width rounded up to even; the slice adds half as many rows again, rounded up: width 5,
        // height 5 gives row 6 and slice 6 × (5 + 3) = 48.
        row = (width + 1) & ~std::uint64_t{1};
        ok = multiply(row, height + (height + 1) / 2, slice);
    } else if (format == 104 || format == 105 || in(format, 118, 120)) {
        ok = multiply((width + 1) / 2, 4, row) && multiply(row, height + (height + 1) / 2, slice);
    } else if (format == 110) {
        // Width rounded up to a multiple of 4, then twice height rows: width 5, height 3 gives row
        // 8 and slice 8 × 3 × 2 = 48.
        row = (width + 3) & ~std::uint64_t{3};
        ok = multiply(row, height, slice) && multiply(slice, 2, slice);
    } else if (format == 130) {
        row = (width + 1) & ~std::uint64_t{1};
        ok = multiply((width + 1) / 2, 4, slice) && multiply(slice, height, slice);
    } else if (format == 131) {
        row = width;
        // Height plus height rounded up to even: width 4, height 3 gives 4 × (3 + 4) = 28.
        ok = multiply(width, height + ((height + 1) & ~std::uint64_t{1}), slice);
    } else if (format == 132) {
        row = width;
        ok = multiply(width, height + (height / 2) * 4, slice);
    } else {
        std::uint64_t bits_per = bits_per_pixel(format);
        if (bits_per == 0) {
            return E_INVALIDARG;
        }
        // A forced depth replaces the format's own; the first set flag in the order 0x10000,
        // 0x20000, 0x40000 wins.
        if ((flags & 0x10000u) != 0) {
            bits_per = 24;
        } else if ((flags & 0x20000u) != 0) {
            bits_per = 16;
        } else if ((flags & 0x40000u) != 0) {
            bits_per = 8;
        }
        std::uint64_t bits = 0;
        ok = multiply(width, bits_per, bits);
        // Only the first set alignment flag counts, from 0x200 down to 0x1; with none the row is
        // whole bytes: width 3 at 24 bits is 72 bits, 9 bytes, or 12 bytes with 0x1.
        if ((flags & 0x200u) != 0) {
            ok = ok && round_row(bits, 32768, 4096, row);
        } else if ((flags & 0x8u) != 0) {
            ok = ok && round_row(bits, 512, 64, row);
        } else if ((flags & 0x4u) != 0) {
            ok = ok && round_row(bits, 256, 32, row);
        } else if ((flags & 0x2u) != 0) {
            ok = ok && round_row(bits, 128, 16, row);
        } else if ((flags & 0x1u) != 0) {
            ok = ok && round_row(bits, 32, 4, row);
        } else {
            ok = ok && round_row(bits, 8, 1, row);
        }
        ok = ok && multiply(row, height, slice);
    }
    if (!ok) {
        return E_INVALIDARG;
    }
    row_pitch = row;
    slice_pitch = slice;
    return S_OK;
}

std::uint64_t count_scan_lines(std::uint32_t format, std::uint64_t height)
{
    if (is_compressed(format)) {
        // Compressed levels count block rows, at least one: height 10 gives 3.
        return std::max<std::uint64_t>(1, (height + 3) / 4);
    }
    if (in(format, 103, 106) || in(format, 118, 120)) {
        // Height plus half as many again, rounded up: height 5 gives 8.
        return height + (height + 1) / 2;
    }
    if (format == 110 || format == 130) {
        return height * 2;
    }
    if (format == 131) {
        return height + ((height + 1) & ~std::uint64_t{1});
    }
    if (format == 132) {
        return height + (height / 2) * 4;
    }
    return height;
}

bool is_depth_stencil(std::uint32_t format)
{
    return in(format, 19, 22) || format == 40 || in(format, 44, 47) || format == 55 || in(format, 118, 120);
}

bool is_typeless(std::uint32_t format, bool partial_typeless)
{
    switch (format) {
    case 1: case 5: case 9: case 15: case 19: case 23: case 27: case 33: case 39: case 44: case 48:
    case 53: case 60: case 70: case 73: case 76: case 79: case 82: case 90: case 92: case 94: case 97:
        return true;
    case 21: case 22: case 46: case 47: case 119: case 120:
        return partial_typeless;
    default:
        return false;
    }
}

std::uint32_t typeless_to_unorm(std::uint32_t format)
{
    switch (format) {
    case 9: return 11;
    case 23: return 24;
    case 27: return 28;
    case 33: return 35;
    case 48: return 49;
    case 53: return 56;
    case 60: return 61;
    case 70: return 71;
    case 73: return 74;
    case 76: return 77;
    case 79: return 80;
    case 82: return 83;
    case 90: return 87;
    case 92: return 88;
    case 97: return 98;
    // Numbers without a mapping, typed ones included, come back unchanged.
    default: return format;
    }
}

std::uint32_t typeless_to_float(std::uint32_t format)
{
    switch (format) {
    case 1: return 2;
    case 5: return 6;
    case 9: return 10;
    case 15: return 16;
    case 33: return 34;
    case 39: return 41;
    case 53: return 54;
    default: return format;
    }
}

std::uint64_t count_mip_levels(std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    std::uint64_t levels = 1;
    // Halves every dimension, each held at least 1, until all are 1: 8 × 4 × 1 steps through 4 ×
    // 2, 2 × 1 and 1 × 1, giving 4 levels; a zero size gives 1.
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max<std::uint64_t>(1, width / 2);
        height = std::max<std::uint64_t>(1, height / 2);
        depth = std::max<std::uint64_t>(1, depth / 2);
        ++levels;
    }
    return levels;
}

bool check_mip_levels_2d(std::uint64_t width, std::uint64_t height, std::uint64_t& mip_levels)
{
    return check_mip_levels_3d(width, height, 1, mip_levels);
}

bool check_mip_levels_3d(std::uint64_t width, std::uint64_t height, std::uint64_t depth, std::uint64_t& mip_levels)
{
    const auto full = count_mip_levels(width, height, depth);
    if (mip_levels == 0) {
        mip_levels = full;
        return true;
    }
    return mip_levels <= full;
}

} // namespace corvanta::helper::dxgi_format_info
