// The largest recording settings the kit takes in. The library clamps what the backend sends to them
// before the ini file and the helper see it, and refuses to start the helper beyond them; the helper
// refuses a command line beyond them. No real configuration comes near: the defaults are 5 frames and
// no key samples a second over 10 seconds.
//
// The frame ring at the largest preset (1920 x 1080, 2 bytes a pixel, 4,147,200 bytes a frame) holds at
// most max_ring_frames frames: about 1.16 GiB, and few enough that the crash save finishes within the
// library's wait for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvanta::recording_limits {

inline constexpr std::uint32_t max_fps = 30;
inline constexpr std::uint32_t max_kps = 60;
inline constexpr std::uint32_t max_total_seconds = 60;
inline constexpr std::uint32_t max_ring_frames = 300; // fps x total_seconds
inline constexpr std::size_t max_subtitle_type_bytes = 256;

}  // namespace corvanta::recording_limits
