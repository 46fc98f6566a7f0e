#include "helper/cpu_frame.h"

#include <bit>
#include <cstring>
#include <new>

namespace corvanta::helper {

cpu_frame cpu_frame_from_pixel_block(std::span<const std::byte> pixels)
{
    static_assert(std::endian::native == std::endian::little, "the pixel block is read in place");
    cpu_frame frame;
    try {
        frame.resize(pixels.size() / sizeof(std::uint16_t));
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (frame.empty()) {
        return frame;
    }
    std::memcpy(frame.data(), pixels.data(), frame.size() * sizeof(std::uint16_t));
    return frame;
}

} // namespace corvanta::helper
