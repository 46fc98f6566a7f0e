#pragma once

#include <cstdint>
#include <string>

#include "helper/cpu_frame.h"

namespace corvanta::helper {

// Writes the frames, oldest first, as one H.264 byte stream "CrashVideo.h264" in `folder`. A frame that
// cannot be encoded is left out with a warning; a bad frame rate, size or folder, or a file that cannot
// be made, writes nothing. Every outcome is told only by the log.
void save_video(const std::wstring& folder, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                const frame_list& frames, bool multithreaded);

} // namespace corvanta::helper
