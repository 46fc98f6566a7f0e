// Starting a program beside the game and watching whether it still runs.
//
// The child gets the caller's environment and current directory, no console or terminal of the
// caller's, and none of the caller's open descriptors or handles. Linux: posix_spawn of `program` with
// `arguments` (never a shell, no search of PATH), in a session of its own with default signal handling,
// standard streams on /dev/null. Windows: CreateProcessW with `command_line`, detached from the console.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvanta::platform {

struct process_start_request {
    std::string program;                // Linux: the executable, as given
    std::vector<std::string> arguments; // Linux: argv[1] onwards
    std::string command_line;           // Windows: the whole command line, UTF-8, program first
};

enum class process_state {
    running,
    exited,
    unknown, // the system could not say (Windows: the exit-code query failed)
};

class child_process;
struct process_start_result;
process_start_result start_process(const process_start_request& request);

class child_process {
    // Only start_process makes one: an empty handle must never stand for "any child".
    class start_key {
        friend process_start_result start_process(const process_start_request& request);
        explicit start_key() = default;
    };

public:
    explicit child_process(start_key) {}
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    // A child that still runs is left running. Linux: it is collected by a later call of this class.
    ~child_process();

    std::uint64_t id() const noexcept { return id_; }

    // Never blocks. Linux: the first call that finds the child ended collects it; the code is kept.
    process_state state();

    // The exit code once the child has ended and it could be read. Linux: a child ended by a signal
    // reports 128 + the signal number.
    std::optional<std::uint32_t> exit_code();

    // Polls `state` until the child has ended or the time is up; true when it ended.
    bool wait_for_exit(std::chrono::milliseconds timeout);

private:
    friend process_start_result start_process(const process_start_request& request);

    std::mutex mutex_; // state() may be asked from the game's thread and its crash handler at once
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    bool collected_ = false;
#endif
    std::uint64_t id_ = 0;
    std::optional<std::uint32_t> exit_code_;
};

struct process_start_result {
    bool started = false;
    // Null when the start failed, or (Windows) when the new process could not be opened for watching.
    std::unique_ptr<child_process> process;
    std::error_code failure;
};

} // namespace corvanta::platform
