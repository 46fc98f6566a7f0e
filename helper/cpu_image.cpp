/*
 * Lays out and allocates a CPU copy of a texture. initialize checks the description, sizes every
 * image by dxgi_format_info's pitch rules, then places the image records and their bytes one after
 * another in a single pixel block. for_each_level fixes the block order, which the sizing pass,
 * the layout pass and find_image all follow: for 1D and 2D, array item by item with all mip levels
 * of each; for 3D, mip by mip with all depth slices of each. reuse_or_initialize skips the work
 * when nothing changed, and release returns the object to its empty state.
 */
#include "helper/cpu_image.h"

#include "helper/dxgi_format_info.h"

#include <algorithm>
#include <new>

namespace corvanta::helper {
namespace {

// The pixel block comes from the default operator new, which aligns to at least this.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

// Accepts format numbers 1 to 110 and 115 to 190; initialize turns away 111 to 114 before this
// check.
bool known_format(std::uint32_t format)
{
    return (format >= 1 && format <= 110) || (format >= 115 && format <= 190);
}

// The size of a dimension at a mip level, never below 1: width 100 at level 3 gives 100 >> 3 = 12.
// A level of 64 or more gives 1, because shifting a 64-bit value that far is undefined.
std::uint64_t halved(std::uint64_t size, std::uint64_t level)
{
    return level >= 64 ? 1 : std::max<std::uint64_t>(1, size >> level);
}

// Calls `visit(width, height, depth slices of this record run)` for each image in block order; false
// when `visit` refuses.
template <class Visit>
bool for_each_level(const texture_metadata& metadata, Visit&& visit)
{
    // array_size is held to 1 for 3D, so there is no array loop here; each depth slice of a mip is
    // its own image with that mip's width and height.
    if (metadata.dimension == texture_dimension::texture_3d) {
        for (std::uint64_t mip = 0; mip < metadata.mip_levels; ++mip) {
            const auto depth = halved(metadata.depth, mip);
            for (std::uint64_t slice = 0; slice < depth; ++slice) {
                if (!visit(halved(metadata.width, mip), halved(metadata.height, mip))) {
                    return false;
                }
            }
        }
        return true;
    }
    for (std::uint64_t item = 0; item < metadata.array_size; ++item) {
        for (std::uint64_t mip = 0; mip < metadata.mip_levels; ++mip) {
            if (!visit(halved(metadata.width, mip), halved(metadata.height, mip))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

HRESULT cpu_image::initialize(const texture_metadata& requested, std::uint32_t pitch_flags)
{
    if (requested.format >= 111 && requested.format <= 114) {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED); // palettised formats
    }
    if (!known_format(requested.format)) {
        return E_INVALIDARG;
    }
    auto metadata = requested;
    switch (metadata.dimension) {
    case texture_dimension::texture_1d:
        if (metadata.width == 0 || metadata.height != 1 || metadata.depth != 1 || metadata.array_size == 0) {
            return E_INVALIDARG;
        }
        break;
    case texture_dimension::texture_2d:
        if (metadata.width == 0 || metadata.height == 0 || metadata.depth != 1 || metadata.array_size == 0 ||
            ((metadata.misc_flags & texture_misc_cube_map) != 0 && metadata.array_size % 6 != 0)) {
            return E_INVALIDARG;
        }
        break;
    case texture_dimension::texture_3d:
        if (metadata.width == 0 || metadata.height == 0 || metadata.depth == 0 || metadata.array_size != 1) {
            return E_INVALIDARG;
        }
        break;
    default:
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    const bool mips_ok = metadata.dimension == texture_dimension::texture_3d
                             ? dxgi_format_info::check_mip_levels_3d(metadata.width, metadata.height, metadata.depth,
                                                                     metadata.mip_levels)
                             : dxgi_format_info::check_mip_levels_2d(metadata.width, metadata.height,
                                                                     metadata.mip_levels);
    if (!mips_ok) {
        return E_INVALIDARG;
    }

    // The old image is dropped only here, after every check has passed, which is why a refused
    // description leaves it as it was.
    release();
    metadata_ = metadata;
    pitch_flags_ = pitch_flags;

    std::uint64_t count = 0;
    std::uint64_t total = 0;
    // The first pass counts the images and sums their slice pitches; a pitch error or a total that
    // overflows 64 bits stops it.
    const bool sized = for_each_level(metadata, [&](std::uint64_t width, std::uint64_t height) {
        std::uint64_t row = 0;
        std::uint64_t slice = 0;
        ++count;
        return SUCCEEDED(dxgi_format_info::compute_pitch(metadata.format, width, height, pitch_flags, row, slice)) &&
               !__builtin_add_overflow(total, slice, &total);
    });
    // Both sizes must also fit size_t for the allocations, so on a 32-bit build a block above 4
    // GiB is refused here.
    if (!sized || count > SIZE_MAX / sizeof(image_record) || total > SIZE_MAX) {
        release();
        return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
    }

    try {
        // make_unique of an array value-initialises it, so the records and every byte of the block
        // start at zero.
        images_ = std::make_unique<image_record[]>(static_cast<std::size_t>(count));
        pixels_ = std::make_unique<std::byte[]>(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        release();
        return E_OUTOFMEMORY;
    }
    image_count_ = count;
    pixel_bytes_ = total;

    std::uint64_t index = 0;
    std::uint64_t offset = 0;
    // The second pass repeats the first pass's pitches to place each record at its offset; the
    // bounds check keeps a record from pointing past the block if the two passes ever disagree.
    const bool laid_out = for_each_level(metadata, [&](std::uint64_t width, std::uint64_t height) {
        std::uint64_t row = 0;
        std::uint64_t slice = 0;
        dxgi_format_info::compute_pitch(metadata.format, width, height, pitch_flags, row, slice);
        if (index >= image_count_ || offset + slice > pixel_bytes_) {
            return false;
        }
        images_[index++] = {width, height, metadata.format, row, slice, pixels_.get() + offset};
        offset += slice;
        return true;
    });
    if (!laid_out) {
        release();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT cpu_image::reuse_or_initialize(const texture_metadata& metadata, std::uint32_t pitch_flags)
{
    // pixels_ must be set, so an empty image, whose metadata is the default, is always initialised
    // afresh.
    if (pixels_ && metadata == metadata_ && pitch_flags == pitch_flags_) {
        return S_OK;
    }
    return initialize(metadata, pitch_flags);
}

void cpu_image::release()
{
    image_count_ = 0;
    pixel_bytes_ = 0;
    pitch_flags_ = 0;
    metadata_ = {};
    images_.reset();
    pixels_.reset();
}

const image_record* cpu_image::find_image(std::uint64_t mip, std::uint64_t slice, std::uint64_t depth_slice) const
{
    if (!images_ || mip >= metadata_.mip_levels) {
        return nullptr;
    }
    std::uint64_t index = 0;
    switch (metadata_.dimension) {
    case texture_dimension::texture_1d:
    case texture_dimension::texture_2d:
        if (depth_slice != 0 || slice >= metadata_.array_size) {
            return nullptr;
        }
        // Each array item holds all its mips: with 4 mips, slice 2 at mip 1 is index 1 + 2 * 4 =
        // 9.
        index = mip + slice * metadata_.mip_levels;
        break;
    case texture_dimension::texture_3d: {
        if (slice != 0 || depth_slice >= halved(metadata_.depth, mip)) {
            return nullptr;
        }
        // Skips every depth slice of the earlier mips: depth 8, mip 2, depth_slice 1 gives 8 + 4 +
        // 1 = 13.
        for (std::uint64_t level = 0; level < mip; ++level) {
            index += halved(metadata_.depth, level);
        }
        index += depth_slice;
        break;
    }
    default:
        return nullptr;
    }
    return index < image_count_ ? &images_[index] : nullptr;
}

} // namespace corvanta::helper
