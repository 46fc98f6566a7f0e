// Watching another process (the game) from the helper: is it still running, and with which code did it end.
//
// Windows: a process handle; the end is seen by waiting on the handle, so a game whose real exit code is
// STILL_ACTIVE (259) is still seen to have ended. Linux: a pidfd for the end, and the exit-code channel
// (platform/exit_code_channel.h) for the code, since Linux tells it only to the game's own parent.
#pragma once

#include <cstdint>
#include <optional>

namespace corvanta::platform {

// The value Windows reports as the exit code of a process that is still running.
inline constexpr std::uint32_t still_active_exit_code = 259;

struct parent_status {
    bool ended = false;
    // Known only once ended, and only when the system (or the game's library) told it. An ended process
    // without a code ended abnormally: killed, or gone before it could publish its code.
    std::optional<std::uint32_t> exit_code;
};

class parent_process {
public:
    parent_process() = default;
    ~parent_process();
    parent_process(const parent_process&) = delete;
    parent_process& operator=(const parent_process&) = delete;

    // 0 on success, else the system error code (nothing is held then).
    std::uint32_t open(std::uint32_t pid);
    bool is_open() const;
    // Reads the process's state into `status`; 0 on success, else the system error code and `status`
    // keeps what it held.
    std::uint32_t query(parent_status& status);
    void close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int pidfd_ = -1;
    std::uint32_t pid_ = 0;
    std::uint64_t start_time_ = 0;
    bool ended_ = false;
    int channel_fd_ = -1;
    const void* channel_ = nullptr;

    void attach_exit_code_channel();
    void release_exit_code_channel(bool remove_name);
#endif
};

} // namespace corvanta::platform
