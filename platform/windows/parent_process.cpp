#include "platform/parent_process.h"

#include <windows.h>

namespace corvanta::platform {

parent_process::~parent_process()
{
    close();
}

std::uint32_t parent_process::open(std::uint32_t pid)
{
    close();
    // The least rights that wait and read the exit code: protected games and anti-cheat drivers refuse
    // or strip the full query right.
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return ::GetLastError();
    }
    handle_ = process;
    return 0;
}

bool parent_process::is_open() const
{
    return handle_ != nullptr;
}

std::uint32_t parent_process::query(parent_status& status)
{
    if (handle_ == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // The wait, not the exit code, tells whether the game still runs: its real code may be STILL_ACTIVE.
    switch (::WaitForSingleObject(handle_, 0)) {
    case WAIT_TIMEOUT:
        status = parent_status{};
        return 0;
    case WAIT_OBJECT_0: {
        parent_status ended{true, std::nullopt};
        DWORD code = 0;
        if (::GetExitCodeProcess(handle_, &code)) {
            ended.exit_code = code;
        }
        status = ended;
        return 0;
    }
    default:
        return ::GetLastError();
    }
}

void parent_process::close()
{
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
    }
    handle_ = nullptr;
}

} // namespace corvanta::platform
