#include "helper/cpu_frame.h"

#include <bit>
#include <new>

namespace corvanta::helper {

cpu_frame cpu_frame_from_pixel_block(std::span<const std::byte> pixels)
{
    static_assert(std::endian::native == std::endian::little, "the pixel block is read in place");
    // Built from the block's pixels rather than sized and then copied into: clearing a frame first
    // costs each frame of a save as much again as the copy.
    const auto* first = reinterpret_cast<const std::uint16_t*>(pixels.data());
    try {
        return cpu_frame(first, first + pixels.size() / sizeof(std::uint16_t));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace corvanta::helper
