#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helper/cpu_frame.h"

namespace corvanta::helper {

// One frame's H.264 bytes: an Annex B IDR picture that carries its own parameter sets, so frames can be
// encoded independently and their bytes simply concatenated. Empty when the frame could not be encoded.
using encoded_frame = std::vector<std::uint8_t>;

// Encodes one frame with an encoder of its own; the frame's memory is given back once it is unpacked,
// before the encoder runs. `index` is the frame's position in the list (0 for the oldest); it sets the
// time stamp and names the frame in the warning of a failed encode.
encoded_frame encode_frame(cpu_frame frame, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                           std::size_t index);

} // namespace corvanta::helper
