#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvanta::helper {

// One captured frame as the colour pass packed it: width x height 16-bit pixels, row after row with no
// padding; Y in bits 15-11, U in bits 10-5, V in bits 4-0. Width and height travel beside the frames.
using cpu_frame = std::vector<std::uint16_t>;

// The captured frames, oldest first.
using frame_list = std::vector<cpu_frame>;

// A read-back pixel block taken as 16-bit pixels (little-endian, as the texture stores them); an odd
// last byte is dropped.
cpu_frame cpu_frame_from_pixel_block(std::span<const std::byte> pixels);

// Removes every frame of fewer than 2 pixels (a slot whose read-back failed), keeping the order of the
// others; returns how many were removed.
std::size_t drop_empty_frames(frame_list& frames);

} // namespace corvanta::helper
