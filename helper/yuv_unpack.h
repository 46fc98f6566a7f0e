#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace corvanta::helper {

// A picture in planar YUV 4:2:0, I420 order: the Y plane (width x height bytes), then U and V
// ((width / 2) x (height / 2) bytes each, integer halves, so an odd last column or row has no chroma).
// The planes are zero-filled when made.
struct i420_picture {
    i420_picture(std::uint64_t picture_width, std::uint64_t picture_height);

    std::uint64_t chroma_width() const { return width / 2; }
    std::uint64_t chroma_height() const { return height / 2; }

    std::uint64_t width;
    std::uint64_t height;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;
};

// Unpacks width x height packed pixels into the three planes. The 5- and 6-bit fields are moved to the
// top of their byte (v x 8, v x 4), not stretched to 0-255: the colour pass already wrote studio-range
// values. Chroma is the top-left pixel of each 2 x 2 block. A missing pointer or a zero size logs an
// error and writes nothing.
void rgb_to_yv12(const std::uint16_t* pixels, std::uint64_t width, std::uint64_t height, std::uint8_t* y_plane,
                 std::uint8_t* u_plane, std::uint8_t* v_plane);

// The {Y, U, V, 1} that the colour pass writes for an RGB colour of components 0 to 1 (studio-range
// BT.601); the renderers clear their target with it so that bars come out in the right colour.
std::array<float, 4> rgb_to_yuv_color(float r, float g, float b);

} // namespace corvanta::helper
