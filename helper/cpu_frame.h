#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace corvanta::helper {

// One captured frame as the colour pass packed it: width x height 16-bit pixels, row after row with no
// padding; Y in bits 15-11, U in bits 10-5, V in bits 4-0. Width and height travel beside the frames.
using cpu_frame = std::vector<std::uint16_t>;

// The captured frames, oldest first.
using frame_list = std::vector<cpu_frame>;

// Where a save takes its frames from, one at a time, so that only a few of them are ever in CPU memory:
// `count` frames in capture order (position 0 the oldest); `read(position)` gives the frame at a
// position, empty when it cannot be had. `slots` gives, per position, how many frame slots of the video
// that frame fills (a frame that stands for slots the capture missed is written once for each); empty
// when every frame fills one.
struct frame_source {
    std::size_t count = 0;
    std::function<cpu_frame(std::size_t position)> read;
    std::vector<std::size_t> slots;

    std::size_t slots_at(std::size_t position) const { return slots.empty() ? 1 : slots[position]; }
};

// A read-back pixel block taken as 16-bit pixels (little-endian, as the texture stores them); an odd
// last byte is dropped. The block starts 2-byte aligned, as a cpu_image's pixel block does. Empty when
// the memory for the frame cannot be had.
cpu_frame cpu_frame_from_pixel_block(std::span<const std::byte> pixels);

} // namespace corvanta::helper
