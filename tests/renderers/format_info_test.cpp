// Pitches, row counts and format classes of the read-back, and how a cpu_image lays out its images.
#include "helper/cpu_image.h"
#include "helper/dxgi_format_info.h"

#include <gtest/gtest.h>

namespace corvanta::helper {
namespace {

namespace info = dxgi_format_info;

// One pitch expectation: the format's number, the texture size and the flags passed to
// compute_pitch, then the row and slice pitch it must report.
struct pitch_case {
    std::uint32_t format;
    std::uint64_t width;
    std::uint64_t height;
    std::uint32_t flags;
    std::uint64_t row;
    std::uint64_t slice;
};

TEST(format_info, pitches_follow_each_format_family)
{
    // Worked pitches: R8G8B8A8 at 3 x 2 is 4 bytes x 3 = 12 per row and 24 per slice; BC3 at 10 x
    // 6 is (10 + 3) / 4 = 3 blocks across and 2 down, so 48 and 96; NV12 at 5 x 3 rounds the row
    // to 6 and holds 3 + 2 = 5 rows; the alignment flags lift the 12-byte row to 16 or 4096.
    const pitch_case cases[] = {
        {85, 640, 480, 0, 1280, 1280 * 480},   // B5G6R5: the renderers' frames
        {28, 3, 2, 0, 12, 24},                 // R8G8B8A8
        {2, 2, 2, 0, 32, 64},                  // R32G32B32A32_FLOAT
        {66, 9, 1, 0, 2, 2},                   // R1_UNORM rounds up to whole bytes
        {71, 1, 1, 0, 8, 8},                   // BC1
        {71, 1, 1, 0x1000, 1, 1},              // BC1 counting whole blocks only
        {77, 10, 6, 0, 48, 96},                // BC3: 3 x 2 blocks of 16 bytes
        {107, 5, 4, 0, 12, 48},                // YUY2
        {108, 5, 4, 0, 24, 96},                // Y210
        {103, 5, 3, 0, 6, 6 * 5},              // NV12: rows h + (h + 1) / 2
        {104, 5, 3, 0, 12, 12 * 5},            // P010
        {110, 5, 3, 0, 8, 8 * 3 * 2},          // NV11
        {130, 5, 3, 0, 6, 12 * 3},             // P208
        {131, 5, 3, 0, 5, 5 * 7},              // V208
        {132, 5, 3, 0, 5, 5 * 7},              // V408
        {28, 3, 2, 0x20000, 6, 12},            // forced 16 bits per pixel
        {28, 3, 2, 0x2, 16, 32},               // rows aligned to 16 bytes
        {28, 3, 2, 0x200, 4096, 8192},         // rows aligned to 4096 bytes
    };
    for (const auto& c : cases) {
        std::uint64_t row = 0;
        std::uint64_t slice = 0;
        // The format is streamed into each failure message so a broken case can be told apart from
        // the others.
        EXPECT_EQ(info::compute_pitch(c.format, c.width, c.height, c.flags, row, slice), S_OK) << c.format;
        EXPECT_EQ(row, c.row) << c.format;
        EXPECT_EQ(slice, c.slice) << c.format;
    }
    std::uint64_t row = 0;
    std::uint64_t slice = 0;
    // Format 0 and a number past the table are both refused, and a width of ~0 / 2 at 16 bytes a
    // pixel cannot fit a 64-bit row.
    EXPECT_EQ(info::compute_pitch(0, 4, 4, 0, row, slice), E_INVALIDARG);
    EXPECT_EQ(info::compute_pitch(150, 4, 4, 0, row, slice), E_INVALIDARG);
    EXPECT_EQ(info::compute_pitch(2, ~0ull / 2, 1, 0, row, slice), E_INVALIDARG); // the row overflows
}

TEST(format_info, scan_lines_classes_and_typeless_variants)
{
    // Rows of data, not pixels: BC1 counts 4-pixel block rows, so 10 gives (10 + 3) / 4 = 3 and 1
    // still gives 1; NV12 adds (5 + 1) / 2 = 3 chroma rows to 5, giving 8.
    EXPECT_EQ(info::count_scan_lines(85, 480), 480u);
    EXPECT_EQ(info::count_scan_lines(71, 10), 3u);
    EXPECT_EQ(info::count_scan_lines(71, 1), 1u);
    EXPECT_EQ(info::count_scan_lines(103, 5), 8u);
    EXPECT_EQ(info::count_scan_lines(110, 5), 10u);
    EXPECT_EQ(info::count_scan_lines(131, 5), 11u);
    EXPECT_EQ(info::count_scan_lines(132, 5), 13u);

    EXPECT_TRUE(info::is_depth_stencil(45));
    EXPECT_TRUE(info::is_depth_stencil(119));
    EXPECT_FALSE(info::is_depth_stencil(85));
    // The second argument widens what counts as typeless: 21 only qualifies when it is true.
    EXPECT_TRUE(info::is_typeless(27, false));
    EXPECT_FALSE(info::is_typeless(21, false));
    EXPECT_TRUE(info::is_typeless(21, true));
    EXPECT_FALSE(info::is_typeless(28, true));
    EXPECT_EQ(info::typeless_to_unorm(90), 87u);
    // A value with no counterpart comes back unchanged, as 1 does here and 27 does for
    // typeless_to_float.
    EXPECT_EQ(info::typeless_to_unorm(1), 1u);
    EXPECT_EQ(info::typeless_to_float(1), 2u);
    EXPECT_EQ(info::typeless_to_float(27), 27u);

    std::uint64_t mips = 0;
    // A mip count of 0 asks for the full chain, which is written back: 5 x 3 halves to 2 x 1 and
    // then 1 x 1, three levels; asking for 4 is refused. For a volume the largest side rules, 16
    // giving 5 levels.
    EXPECT_TRUE(info::check_mip_levels_2d(5, 3, mips));
    EXPECT_EQ(mips, 3u);
    mips = 4;
    EXPECT_FALSE(info::check_mip_levels_2d(5, 3, mips));
    mips = 0;
    EXPECT_TRUE(info::check_mip_levels_3d(2, 2, 16, mips));
    EXPECT_EQ(mips, 5u);
}

// Builds the description of a plain 2D texture: depth 1, zeros for the two flag fields, one array
// item and one mip unless told otherwise.
texture_metadata texture_2d(std::uint64_t width, std::uint64_t height, std::uint32_t format,
                            std::uint64_t array_size = 1, std::uint64_t mips = 1)
{
    return {width, height, 1, array_size, mips, 0, 0, format, texture_dimension::texture_2d};
}

TEST(cpu_image, a_renderer_frame_is_one_tight_image)
{
    cpu_image image;
    // 640 x 480 at 2 bytes a pixel gives a single image whose pitches equal the whole allocation,
    // starting at the block's first byte on a 16-byte boundary; release empties the image list and
    // the block.
    ASSERT_EQ(image.initialize(texture_2d(640, 480, 85), 0), S_OK);
    ASSERT_EQ(image.image_count(), 1u);
    const auto& only = image.images()[0];
    EXPECT_EQ(only.row_pitch, 1280u);
    EXPECT_EQ(only.slice_pitch, 1280u * 480);
    EXPECT_EQ(image.pixel_bytes(), 1280u * 480);
    EXPECT_EQ(only.pixels, image.pixel_block());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.pixel_block()) % 16, 0u);
    image.release();
    EXPECT_EQ(image.image_count(), 0u);
    EXPECT_EQ(image.pixel_block(), nullptr);
}

TEST(cpu_image, mip_chains_arrays_and_cube_maps)
{
    cpu_image image;
    // Images are ordered by array item, with each item's mips inside it, so a cube array of 12
    // faces with 2 mips holds 24 images and face 11, mip 1 is index 11 x 2 + 1 = 23. A cube array
    // of 8 faces is refused, and the earlier layout is kept.
    ASSERT_EQ(image.initialize(texture_2d(5, 3, 28, 1, 0), 0), S_OK);
    ASSERT_EQ(image.metadata().mip_levels, 3u);
    EXPECT_EQ(image.images()[1].width, 2u);
    EXPECT_EQ(image.images()[1].height, 1u);
    EXPECT_EQ(image.images()[2].width, 1u);
    EXPECT_EQ(image.find_image(2, 0, 0), &image.images()[2]);
    EXPECT_EQ(image.find_image(3, 0, 0), nullptr);

    auto cube = texture_2d(4, 4, 28, 8, 2);
    cube.misc_flags = texture_misc_cube_map;
    EXPECT_EQ(image.initialize(cube, 0), E_INVALIDARG);
    EXPECT_EQ(image.image_count(), 3u); // a refused description leaves the image as it was
    cube.array_size = 12;
    ASSERT_EQ(image.initialize(cube, 0), S_OK);
    EXPECT_EQ(image.image_count(), 24u);
    EXPECT_EQ(image.find_image(1, 11, 0), &image.images()[23]);
    EXPECT_EQ(image.find_image(0, 12, 0), nullptr);
    EXPECT_EQ(image.find_image(0, 0, 1), nullptr);
}

TEST(cpu_image, volumes_keep_each_levels_depth_slices_together)
{
    cpu_image image;
    const texture_metadata volume{4, 4, 4, 1, 3, 0, 0, 28, texture_dimension::texture_3d};
    // Each mip level holds its own depth slices, so 4 + 2 + 1 = 7 images. Level 1 starts at index
    // 4, which makes its slice 1 index 5. The bytes are 4 slices of 64, 2 of 16 and 1 of 4.
    ASSERT_EQ(image.initialize(volume, 0), S_OK);
    EXPECT_EQ(image.image_count(), 4u + 2 + 1);
    EXPECT_EQ(image.find_image(1, 0, 1), &image.images()[5]);
    EXPECT_EQ(image.find_image(1, 0, 2), nullptr);
    EXPECT_EQ(image.find_image(2, 0, 0)->width, 1u);
    EXPECT_EQ(image.pixel_bytes(), 4u * 64 + 2 * 16 + 4);
}

TEST(cpu_image, refuses_what_it_cannot_lay_out)
{
    cpu_image image;
    // Format 113 is reported as unsupported, which is kept apart from the descriptions refused as
    // invalid. Those include a zero width, more mips than the 3-level chain of a 4 x 4 texture, a
    // volume with 2 array items and a 1D texture taller than 1.
    EXPECT_EQ(image.initialize(texture_2d(4, 4, 113), 0), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)); // P8
    EXPECT_EQ(image.initialize(texture_2d(4, 4, 0), 0), E_INVALIDARG);
    EXPECT_EQ(image.initialize(texture_2d(4, 4, 191), 0), E_INVALIDARG);
    EXPECT_EQ(image.initialize(texture_2d(0, 4, 28), 0), E_INVALIDARG);
    EXPECT_EQ(image.initialize(texture_2d(4, 4, 28, 1, 4), 0), E_INVALIDARG); // more mips than the chain
    EXPECT_EQ(image.initialize(texture_2d(4, 4, 125), 0), HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW));
    const texture_metadata flat_volume{4, 4, 2, 2, 1, 0, 0, 28, texture_dimension::texture_3d};
    EXPECT_EQ(image.initialize(flat_volume, 0), E_INVALIDARG);
    const texture_metadata line{4, 2, 1, 1, 1, 0, 0, 28, texture_dimension::texture_1d};
    EXPECT_EQ(image.initialize(line, 0), E_INVALIDARG);
}

} // namespace
} // namespace corvanta::helper
