// A texture read back into CPU memory: every image (array slice, mip level, depth slice) as tightly laid
// out rows in one pixel block, with a record of where each image lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <dxgi1_4.h>

namespace corvanta::helper {

inline constexpr std::uint32_t texture_misc_cube_map = 0x4;

enum class texture_dimension : std::uint32_t { texture_1d = 2, texture_2d = 3, texture_3d = 4 };

struct texture_metadata {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
    std::uint64_t array_size = 0;
    std::uint64_t mip_levels = 0;
    std::uint32_t misc_flags = 0;  // texture_misc_cube_map marks a cube map
    std::uint32_t misc_flags2 = 0;
    std::uint32_t format = 0;      // DXGI format number
    texture_dimension dimension = texture_dimension::texture_2d;

    friend bool operator==(const texture_metadata&, const texture_metadata&) = default;
};

struct image_record {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t format = 0;
    std::uint64_t row_pitch = 0;
    std::uint64_t slice_pitch = 0;
    std::byte* pixels = nullptr; // inside the pixel block
};

class cpu_image {
public:
    // Lays the images out for `metadata` (a mip count of 0 becomes the full chain) and allocates them,
    // zero-filled. A refused description leaves the image as it was; any later failure leaves it empty.
    HRESULT initialize(const texture_metadata& metadata, std::uint32_t pitch_flags);
    // As initialize, except that an image already laid out for exactly this description keeps its pixel
    // block, bytes and all: for a caller that overwrites every image, such as a read-back of one frame
    // after another, which then neither allocates nor clears.
    HRESULT reuse_or_initialize(const texture_metadata& metadata, std::uint32_t pitch_flags);
    void release();

    // The image of that mip level and array slice (1D and 2D) or depth slice (3D); null when there is none.
    const image_record* find_image(std::uint64_t mip, std::uint64_t slice, std::uint64_t depth_slice) const;

    std::uint64_t image_count() const { return image_count_; }
    std::uint64_t pixel_bytes() const { return pixel_bytes_; }
    const texture_metadata& metadata() const { return metadata_; }
    std::span<const image_record> images() const { return {images_.get(), static_cast<std::size_t>(image_count_)}; }
    // Every image one after another, 16-byte aligned.
    std::span<const std::byte> pixels() const { return {pixels_.get(), static_cast<std::size_t>(pixel_bytes_)}; }
    std::byte* pixel_block() const { return pixels_.get(); }

private:
    std::uint64_t image_count_ = 0;
    std::uint64_t pixel_bytes_ = 0;
    std::uint32_t pitch_flags_ = 0;
    texture_metadata metadata_;
    std::unique_ptr<image_record[]> images_;
    std::unique_ptr<std::byte[]> pixels_;
};

} // namespace corvanta::helper
