// The crash save's encode: frames are read one at a time from a frame source and handed to a few
// encoders, so that the CPU memory the save needs is bounded by the number of encoders, not by the
// number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helper/cpu_frame.h"
#include "helper/video_encoder.h"

namespace corvanta::helper {

struct source_encode_result {
    // One entry per position of the source; empty where the frame could not be read or encoded.
    std::vector<encoded_frame> frames;
    // Positions whose read gave no frame.
    std::size_t unreadable = 0;
};

// Reads every position of `source` on the calling thread, newest (the last position) first, and
// encodes each frame with encode_frame on up to `workers` threads of its own (none: on the calling
// thread). At most `workers` + 2 frames are held at once: one per encoder until it is unpacked, one
// handed over and one being read. Newest first, so that when memory runs out it is the oldest frames that are given up; the bytes
// do not depend on the number of workers.
source_encode_result encode_source(const frame_source& source, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t fps, std::size_t workers);

} // namespace corvanta::helper
