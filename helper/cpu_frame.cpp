#include "helper/cpu_frame.h"

#include <bit>
#include <cstring>

namespace corvanta::helper {

cpu_frame cpu_frame_from_pixel_block(std::span<const std::byte> pixels)
{
    static_assert(std::endian::native == std::endian::little, "the pixel block is read in place");
    cpu_frame frame(pixels.size() / sizeof(std::uint16_t));
    if (frame.empty()) {
        return frame;
    }
    std::memcpy(frame.data(), pixels.data(), frame.size() * sizeof(std::uint16_t));
    return frame;
}

std::size_t drop_empty_frames(frame_list& frames)
{
    return std::erase_if(frames, [](const cpu_frame& frame) { return frame.size() < 2; });
}

} // namespace corvanta::helper
