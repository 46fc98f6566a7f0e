#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helper/cpu_frame.h"

namespace corvanta::helper {

// One frame's H.264 bytes: an Annex B IDR picture that carries its own parameter sets, so frames can be
// encoded independently and their bytes simply concatenated. Empty when the frame could not be encoded.
using encoded_frame = std::vector<std::uint8_t>;

// Encodes one frame with an encoder of its own. `index` is the frame's position in the list (0 for the
// oldest); it sets the time stamp and names the frame in the warning of a failed encode.
encoded_frame encode_frame(const cpu_frame& frame, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                           std::size_t index);

// One result per frame, in frame order. Multithreaded, the frames are shared out over a pool of at most
// one worker per processor; otherwise they are encoded on the calling thread, oldest first. Both give the
// same bytes.
std::vector<encoded_frame> encode_frames(const frame_list& frames, std::uint64_t width, std::uint64_t height,
                                         std::uint64_t fps, bool multithreaded);

} // namespace corvanta::helper
