/*
 * Unpacks 16-bit packed pixels into Y, U and V planes sized as i420_picture sizes them, and gives
 * the clear colour for the colour pass whose output the unpacking reads.
 */
#include "helper/yuv_unpack.h"

#include "helper/log.h"

namespace corvanta::helper {

i420_picture::i420_picture(std::uint64_t picture_width, std::uint64_t picture_height)
    : width(picture_width),
      height(picture_height),
      y(picture_width * picture_height),
      u(chroma_width() * chroma_height()),
      v(chroma_width() * chroma_height())
{
}

void rgb_to_yv12(const std::uint16_t* pixels, std::uint64_t width, std::uint64_t height, std::uint8_t* y_plane,
                 std::uint8_t* u_plane, std::uint8_t* v_plane)
{
    if (pixels == nullptr || y_plane == nullptr || u_plane == nullptr || v_plane == nullptr) {
        log_error("[rgb_to_yv12] Invalid data on conversion, cannot continue...");
        return;
    }
    if (width == 0 || height == 0) {
        log_error("[rgb_to_yv12] Invalid frame dimension({}, {}), cannot continue...", width, height);
        return;
    }

    const std::uint64_t pixel_count = width * height;
    for (std::uint64_t i = 0; i < pixel_count; ++i) {
        // The field in bits 11-15 lands in bits 3-7: 0xF800 gives 0xF8.
        y_plane[i] = static_cast<std::uint8_t>((pixels[i] >> 8) & 0xF8);
    }

    const std::uint64_t chroma_width = width / 2;
    const std::uint64_t chroma_height = height / 2;
    for (std::uint64_t row = 0; row < chroma_height; ++row) {
        // Only even source rows are read: with width 5, chroma_width is 2, columns 0 and 2 are
        // sampled and column 4 never is.
        const std::uint16_t* source = pixels + 2 * row * width;
        std::uint8_t* u_row = u_plane + row * chroma_width;
        std::uint8_t* v_row = v_plane + row * chroma_width;
        for (std::uint64_t column = 0; column < chroma_width; ++column) {
            const std::uint16_t pixel = source[2 * column];
            // Bits 5-10 land in bits 2-7; V below takes bits 0-4 into bits 3-7.
            u_row[column] = static_cast<std::uint8_t>((pixel >> 3) & 0xFC);
            v_row[column] = static_cast<std::uint8_t>((pixel << 3) & 0xFF);
        }
    }
}

std::array<float, 4> rgb_to_yuv_color(float r, float g, float b)
{
    return {0.257812f * r + 0.503906f * g + 0.0976562f * b + 0.0644531f,
            -0.148438f * r - 0.289062f * g + 0.4375f * b + 0.501953f,
            0.4375f * r - 0.367188f * g - 0.0703125f * b + 0.501953f,
            1.0f};
}

} // namespace corvanta::helper
