/*
 * Computes the frame and key-sample ring sizes in 64-bit arithmetic, so products of two 16-bit
 * settings cannot overflow, and refuses any count above the signed 32-bit maximum.
 */
#include "helper/frame_ring.h"

#include <limits>

namespace corvanta::helper {

std::optional<ring_capacities> capacities_for(std::uint16_t fps, std::uint16_t kps, std::uint16_t video_length)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t frames = std::int64_t{fps} * video_length;
    const std::int64_t keys = std::int64_t{kps} * video_length + 2;
    if (frames > limit || keys > limit) {
        return std::nullopt;
    }
    return ring_capacities{static_cast<std::int32_t>(frames), static_cast<std::int32_t>(keys)};
}

} // namespace corvanta::helper
