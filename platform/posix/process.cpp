#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvanta::platform {
namespace {

// Children whose handle was dropped while they still ran. Each must be waited for exactly once, or it
// stays a zombie; later calls of this file collect the ones that have ended since.
std::mutex orphans_mutex;
std::vector<pid_t> orphans;

void collect_ended_orphans()
{
    std::lock_guard lock(orphans_mutex);
    std::erase_if(orphans, [](pid_t pid) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

std::uint32_t decode_status(int status)
{
    if (WIFEXITED(status)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
}

// Owns the spawn attribute objects for the length of one start.
class spawn_setup {
public:
    spawn_setup()
    {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        ok_ = ::posix_spawnattr_init(&attributes_) == 0 && ok_;
    }
    ~spawn_setup()
    {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    // Returns 0 or the error number of the first step that failed.
    int prepare()
    {
        if (!ok_) {
            return ENOMEM;
        }
        for (int fd = 0; fd <= 2; ++fd) {
            const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
            if (const int error = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0)) {
                return error;
            }
        }
        // Descriptors the game opened without close-on-exec (sockets, files, pipes) stay with the game.
        if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) {
            return error;
        }
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        // A session of its own: the terminal's interrupt that stops the game must not stop the helper,
        // which has to outlive the game to save its output.
        return ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    bool ok_ = false;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

} // namespace

process_start_result start_process(const process_start_request& request)
{
    collect_ended_orphans();
    process_start_result result;
    if (request.program.empty()) {
        result.failure = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    spawn_setup setup;
    int error = setup.prepare();
    pid_t pid = 0;
    if (error == 0) {
        error = ::posix_spawn(&pid, request.program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                              environ);
    }
    if (error != 0) {
        result.failure = std::error_code(error, std::generic_category());
        return result;
    }
    result.started = true;
    result.process = std::make_unique<child_process>(child_process::start_key{});
    result.process->id_ = static_cast<std::uint64_t>(pid);
    return result;
}

child_process::~child_process()
{
    if (state() == process_state::running) {
        std::lock_guard lock(orphans_mutex);
        orphans.push_back(static_cast<pid_t>(id_));
    }
}

process_state child_process::state()
{
    std::lock_guard lock(mutex_);
    if (collected_) {
        return process_state::exited;
    }
    int status = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (result == 0) {
        return process_state::running;
    }
    if (result == static_cast<pid_t>(id_)) {
        collected_ = true;
        exit_code_ = decode_status(status);
        return process_state::exited;
    }
    // ECHILD: someone else in the game collected it (a SIGCHLD handler that waits for any child, or
    // SIGCHLD ignored). It has ended, but its exit code is gone.
    if (errno == ECHILD) {
        collected_ = true;
        return process_state::exited;
    }
    return process_state::unknown;
}

std::optional<std::uint32_t> child_process::exit_code()
{
    state();
    std::lock_guard lock(mutex_);
    return exit_code_;
}

bool child_process::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (state() == process_state::running) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace corvanta::platform
