// The stretch of time a crash video covers, and how the held frames fill it. A frame stands for the
// frame slots from the one it was captured in to the next frame's; the video holds the newest
// `slot_count` slots up to the newest moment known (the newest frame, or a later key sample), each as
// the frame that stands for it, so that played at its frame rate it lasts the time it covers. The
// subtitles cover the same stretch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvanta::helper {

struct video_window {
    // Capture position of the oldest frame that shows in the video; older frames stand only for slots
    // before it.
    std::size_t first_position = 0;
    // From first_position on, the number of slots of the video each frame fills (at least 1).
    std::vector<std::size_t> slots;
    // Milliseconds since the main loop's start at which the video's first slot starts and its last ends.
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
};

// The window of frames whose slots are `frame_slots` (capture order, increasing, not empty), at `fps`,
// holding at most `slot_count` slots and reaching the key sample taken at `newest_key_ms` when there is
// one.
video_window video_window_for(std::span<const std::int64_t> frame_slots, std::optional<std::int64_t> newest_key_ms,
                              std::uint64_t fps, std::size_t slot_count);

} // namespace corvanta::helper
