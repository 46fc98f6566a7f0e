/*
 * Starts a detached child from a UTF-8 command line and tracks it through child_process.
 * start_process closes both handles CreateProcessW returns and keeps only a handle reopened with
 * synchronize and limited query rights. child_process caches the exit code once it is seen, under
 * a mutex. A result can report started with no process object when the reopen fails.
 */
#include "platform/process.h"

#include "core/utilities.h"

#include <thread>
#include <windows.h>

namespace corvanta::platform {
namespace {

// GetExitCodeProcess returns this value while the process runs, so a child that really exits with
// 259 is reported as running.
constexpr DWORD still_active = 259;

std::error_code last_error()
{
    return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

} // namespace

process_start_result start_process(const process_start_request& request)
{
    process_start_result result;
    std::wstring command_line = utf8_to_wide(request.command_line);
    // A command line that is empty after conversion is reported as invalid_argument without trying
    // to start anything.
    if (command_line.empty()) {
        result.failure = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwX = CW_USEDEFAULT;
    startup.dwY = CW_USEDEFAULT;
    startup.dwXSize = CW_USEDEFAULT;
    startup.dwYSize = CW_USEDEFAULT;
    PROCESS_INFORMATION created{};
    // The program is the quoted first element of the command line. No handle of the game is inherited:
    // the child opens everything it needs by name or id.
    const BOOL ok = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                                     DETACHED_PROCESS | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                                     &created);
    if (!ok) {
        result.failure = last_error();
        // created was zeroed, so a handle is closed only if the call filled it in.
        if (created.hThread != nullptr) {
            ::CloseHandle(created.hThread);
        }
        if (created.hProcess != nullptr) {
            ::CloseHandle(created.hProcess);
        }
        return result;
    }
    // started stays true even if the reopen below fails. The child then runs, but the caller gets
    // no process to watch, and failure holds the reason.
    result.started = true;
    // Waiting and the exit code need no more: a helper an antivirus or a protection layer guards still
    // opens with these.
    HANDLE watch = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, created.dwProcessId);
    if (watch == nullptr) {
        result.failure = last_error();
    }
    ::CloseHandle(created.hThread);
    ::CloseHandle(created.hProcess);
    if (watch != nullptr) {
        // The fields are set directly after construction, so the object owns watch from here on
        // and its destructor closes it.
        result.process = std::make_unique<child_process>(child_process::start_key{});
        result.process->handle_ = watch;
        result.process->id_ = created.dwProcessId;
    }
    return result;
}

child_process::~child_process()
{
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
    }
}

// Queries the exit code on every call, under the lock. It gives unknown when the query fails.
// exit_code_ is written only once the code is no longer still_active.
process_state child_process::state()
{
    std::lock_guard lock(mutex_);
    DWORD code = 0;
    if (!::GetExitCodeProcess(handle_, &code)) {
        return process_state::unknown;
    }
    if (code == still_active) {
        return process_state::running;
    }
    exit_code_ = code;
    return process_state::exited;
}

std::optional<std::uint32_t> child_process::exit_code()
{
    // state() takes the mutex itself, so it runs before this function takes the lock to read the
    // cached value.
    state();
    std::lock_guard lock(mutex_);
    return exit_code_;
}

// Takes no lock. It gives true only when the handle is signalled within the timeout; a timeout and
// a failed wait both give false.
bool child_process::wait_for_exit(std::chrono::milliseconds timeout)
{
    // The count is passed as whole milliseconds; for example, 5000 waits up to five seconds.
    const auto milliseconds = static_cast<DWORD>(timeout.count());
    return ::WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

} // namespace corvanta::platform
