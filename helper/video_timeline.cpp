#include "helper/video_timeline.h"

#include <algorithm>

namespace corvanta::helper {

video_window video_window_for(std::span<const std::int64_t> frame_slots, std::optional<std::int64_t> newest_key_ms,
                              std::uint64_t fps, std::size_t slot_count)
{
    const auto rate = static_cast<std::int64_t>(fps);
    std::int64_t last = frame_slots.back();
    if (newest_key_ms) {
        // The newest frame also stands for the slots up to the newest key sample: the crash is noticed
        // after both, and the keys held then are the video's last cue.
        last = std::max(last, *newest_key_ms * rate / 1000);
    }
    const std::int64_t first = std::max(frame_slots.front(), last - static_cast<std::int64_t>(slot_count) + 1);

    video_window window;
    window.start_ms = first * 1000 / rate;
    window.end_ms = (last + 1) * 1000 / rate;
    for (std::size_t position = 0; position < frame_slots.size(); ++position) {
        const std::int64_t next = position + 1 < frame_slots.size() ? frame_slots[position + 1] : last + 1;
        const std::int64_t from = std::max(frame_slots[position], first);
        if (next <= from) {
            window.first_position = position + 1;
            continue;
        }
        window.slots.push_back(static_cast<std::size_t>(next - from));
    }
    return window;
}

} // namespace corvanta::helper
