// Unpacking of the colour pass's 16-bit pixels into I420 planes, the clear colour, and the frames the
// renderers read back for the saver.
#include "video_fixture.h"

#include "helper/cpu_frame.h"
#include "helper/yuv_unpack.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace corvanta::video_testing {
namespace {

TEST(yuv_unpack, each_field_moves_to_the_top_of_its_byte)
{
    struct pixel_case {
        std::uint16_t pixel;
        std::uint8_t y, u, v;
    };
    const std::vector<pixel_case> cases{
        {0xFFFF, 248, 252, 248}, {0x0000, 0, 0, 0},     {0xF800, 248, 0, 0},   {0x07E0, 0, 252, 0},
        {0x001F, 0, 0, 248},     {0x0821, 8, 4, 8},     {0x8410, 128, 128, 128}, {0x7BEF, 120, 124, 120},
    };
    for (const auto& c : cases) {
        // A 2 x 2 frame of one pixel value: one Y per pixel, one U and V for the block.
        const helper::cpu_frame frame(4, c.pixel);
        helper::i420_picture planes(2, 2);
        helper::rgb_to_yv12(frame.data(), 2, 2, planes.y.data(), planes.u.data(), planes.v.data());
        EXPECT_EQ(planes.y, std::vector<std::uint8_t>(4, c.y)) << std::hex << c.pixel;
        EXPECT_EQ(planes.u[0], c.u) << std::hex << c.pixel;
        EXPECT_EQ(planes.v[0], c.v) << std::hex << c.pixel;
    }
}

// Every pixel distinct, so a chroma byte shows which pixel it came from: (row r, column c) holds
// U = V = the pixel's linear index, Y = its index + 1.
helper::cpu_frame numbered_frame(std::uint64_t width, std::uint64_t height)
{
    helper::cpu_frame frame(width * height);
    for (std::uint64_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint16_t>((i + 1) << 11 | i << 5 | i);
    }
    return frame;
}

TEST(yuv_unpack, chroma_is_the_top_left_pixel_of_each_block_and_odd_edges_have_none)
{
    struct size_case {
        std::uint64_t width, height;
        std::vector<std::uint8_t> chroma_sources; // linear pixel index of each chroma sample
    };
    const std::vector<size_case> cases{
        {4, 4, {0, 2, 8, 10}},
        {5, 3, {0, 2}},          // last column and last row have no chroma of their own
        {3, 5, {0, 6}},
        {6, 1, {}},              // a single row gives no chroma rows
        {1, 4, {}},
    };
    for (const auto& c : cases) {
        const auto frame = numbered_frame(c.width, c.height);
        helper::i420_picture planes(c.width, c.height);
        ASSERT_EQ(planes.u.size(), c.chroma_sources.size());
        // Empty chroma planes still need somewhere to point.
        std::uint8_t unused = 0;
        helper::rgb_to_yv12(frame.data(), c.width, c.height, planes.y.data(),
                            planes.u.empty() ? &unused : planes.u.data(),
                            planes.v.empty() ? &unused : planes.v.data());
        for (std::size_t i = 0; i < planes.y.size(); ++i) {
            EXPECT_EQ(planes.y[i], static_cast<std::uint8_t>((i + 1) << 3)) << c.width << "x" << c.height << " y " << i;
        }
        for (std::size_t i = 0; i < c.chroma_sources.size(); ++i) {
            const std::uint8_t source = c.chroma_sources[i];
            EXPECT_EQ(planes.u[i], static_cast<std::uint8_t>((source & 0x3F) << 2)) << c.width << "x" << c.height;
            EXPECT_EQ(planes.v[i], static_cast<std::uint8_t>((source & 0x1F) << 3)) << c.width << "x" << c.height;
        }
    }
}

TEST(yuv_unpack, plane_sizes_follow_the_picture_size)
{
    const helper::i420_picture vga(640, 480);
    EXPECT_EQ(vga.y.size(), 307200u);
    EXPECT_EQ(vga.u.size(), 76800u);
    EXPECT_EQ(vga.v.size(), 76800u);
    EXPECT_EQ(vga.chroma_width(), 320u);
    const helper::i420_picture odd(33, 17);
    EXPECT_EQ(odd.y.size(), 561u);
    EXPECT_EQ(odd.u.size(), 16u * 8u);
}

TEST(yuv_unpack, missing_planes_or_sizes_write_nothing)
{
    log_capture log;
    const helper::cpu_frame frame(4, 0xFFFF);
    std::vector<std::uint8_t> y(4, 7), u(1, 7), v(1, 7);

    helper::rgb_to_yv12(frame.data(), 2, 2, y.data(), nullptr, v.data());
    helper::rgb_to_yv12(nullptr, 2, 2, y.data(), u.data(), v.data());
    EXPECT_TRUE(log.contains("[CorvantaHelper] [error] [rgb_to_yv12] Invalid data on conversion, cannot continue..."));
    helper::rgb_to_yv12(frame.data(), 0, 2, y.data(), u.data(), v.data());
    EXPECT_TRUE(log.contains(
        "[CorvantaHelper] [error] [rgb_to_yv12] Invalid frame dimension(0, 2), cannot continue..."));
    EXPECT_EQ(y, std::vector<std::uint8_t>(4, 7));
    EXPECT_EQ(u, std::vector<std::uint8_t>(1, 7));
    EXPECT_EQ(v, std::vector<std::uint8_t>(1, 7));
}

TEST(yuv_unpack, clear_colour_matches_the_colour_pass)
{
    const auto black = helper::rgb_to_yuv_color(0, 0, 0);
    EXPECT_FLOAT_EQ(black[0], 0.0644531f);
    EXPECT_FLOAT_EQ(black[1], 0.501953f);
    EXPECT_FLOAT_EQ(black[2], 0.501953f);
    EXPECT_FLOAT_EQ(black[3], 1.0f);
    // White is studio-range peak luma (235/255) with neutral chroma.
    const auto white = helper::rgb_to_yuv_color(1, 1, 1);
    EXPECT_NEAR(white[0], 235.0f / 255.0f, 0.003f);
    EXPECT_NEAR(white[1], 128.0f / 255.0f, 0.002f);
    EXPECT_NEAR(white[2], 128.0f / 255.0f, 0.002f);
}

TEST(cpu_frames, a_read_back_block_becomes_16_bit_pixels)
{
    const std::vector<std::byte> block{std::byte{0x34}, std::byte{0x12}, std::byte{0xCD}, std::byte{0xAB},
                                       std::byte{0xFF}};
    EXPECT_EQ(helper::cpu_frame_from_pixel_block(block), (helper::cpu_frame{0x1234, 0xABCD}))
        << "little-endian pixels, the odd last byte dropped";
    EXPECT_TRUE(helper::cpu_frame_from_pixel_block({}).empty());
}

// Turns a 64 MiB pixel block into a frame under an address-space limit of what is in use plus 16 MiB;
// ends the process with 0 when the frame came back empty instead of the allocation throwing.
[[noreturn]] void frame_with_little_memory()
{
    const std::vector<std::byte> block(std::size_t{64} << 20, std::byte{1});
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t ceiling = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{16} << 20);
    const rlimit limit{ceiling, ceiling};
    setrlimit(RLIMIT_AS, &limit);
    std::_Exit(helper::cpu_frame_from_pixel_block(block).empty() ? 0 : 1);
}

// At crash time the read-back frames are allocated while memory may be short: a frame that cannot be had
// is an empty frame (a failed read-back), never an exception through the crash save.
TEST(cpu_frames_DeathTest, a_frame_that_cannot_be_allocated_comes_back_empty)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer runtimes end the process on a failed allocation";
#endif
    EXPECT_EXIT(frame_with_little_memory(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace corvanta::video_testing
