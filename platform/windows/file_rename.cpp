#include "platform/file_rename.h"

#include <algorithm>
#include <thread>
#include <windows.h>

namespace corvanta::platform {
namespace {

using clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds first_wait{5};
constexpr std::chrono::milliseconds longest_wait{100};

// What a handle of another program on either file gives; a target that the caller may not replace
// gives it too, and is then tried until the patience has passed.
bool held_open_elsewhere(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

} // namespace

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::chrono::milliseconds patience)
{
    const auto give_up_at = clock::now() + patience;
    auto wait = first_wait;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return {};
        }
        const DWORD error = ::GetLastError();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up_at - clock::now());
        if (!held_open_elsewhere(error) || left <= std::chrono::milliseconds::zero()) {
            return std::error_code(static_cast<int>(error), std::system_category());
        }
        std::this_thread::sleep_for(std::min(wait, left));
        wait = std::min(wait * 2, longest_wait);
    }
}

} // namespace corvanta::platform
