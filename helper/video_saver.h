#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "helper/cpu_frame.h"

namespace corvanta::helper {

struct video_save_outcome {
    // Why no complete "CrashVideo.h264" was written; none when it was.
    std::error_code error;
    // Positions of the source whose read gave no frame.
    std::size_t unreadable = 0;
    // Frames whose bytes are in the file, a frame repeated for the slots it fills counted once per slot.
    std::size_t written = 0;
};

// How many encoder threads a save of `frames` frames runs besides its reading thread, which encodes
// itself when there are none: none when not multithreaded, else as many as keep the save's working set
// within a quarter of what the frames take (none for a small ring), at most one per processor.
std::size_t save_encoder_count(std::size_t frames, bool multithreaded);

// Writes the source's frames, oldest first, as one H.264 byte stream "CrashVideo.h264" in `folder`,
// reading and encoding each once, a few at a time (encode_source) on save_encoder_count encoders, and
// writing it once for each slot it fills. A frame that cannot be read or encoded (with a warning) is
// left out: the frame before it fills its slots, and the oldest frame written those before it. A bad frame rate,
// size or folder, a file that cannot be made or written, or a source of which no frame can be read
// writes nothing. The file appears under its name only once complete.
video_save_outcome save_video(const std::wstring& folder, std::uint64_t width, std::uint64_t height,
                              std::uint64_t fps, const frame_source& frames, bool multithreaded);

} // namespace corvanta::helper
