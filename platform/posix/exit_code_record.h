// Layout of the exit-code segment shared by the library's exit handler and the helper (see
// platform/exit_code_channel.h). Written only by the game's process; the helper maps it read-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace corvanta::platform::exit_code_channel_detail {

inline constexpr std::uint32_t record_magic = 0x58455643; // "CVEX"
inline constexpr std::uint32_t state_running = 0;
inline constexpr std::uint32_t state_exited = 1;

struct exit_code_record {
    std::atomic<std::uint32_t> magic;  // written last at creation (release)
    std::atomic<std::uint32_t> state;  // state_exited is stored after exit_code (release)
    std::atomic<std::uint32_t> exit_code;
    std::uint32_t reserved;
    std::atomic<std::uint64_t> start_time;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "the record is shared between processes, so its atomics must not hide a lock");

std::string segment_name(std::uint32_t pid);

// Start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat).
std::optional<std::uint64_t> process_start_time(std::uint32_t pid);

} // namespace corvanta::platform::exit_code_channel_detail
