/*
 * Finds the running executable's path and the user's home folder, both as wide strings.
 */
#include "platform/user_folders.h"

#include "core/utilities.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace corvanta::platform {

std::wstring executable_path()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink does not terminate its text, and a result that fills the buffer may be cut, so it
    // is rejected.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return utf8_to_wide(std::string(buffer, static_cast<std::size_t>(length)));
}

std::optional<std::wstring> user_profile_folder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        return std::nullopt;
    }
    const std::string value(home);
    std::wstring wide = utf8_to_wide(value);
    // Empty output from a non-empty HOME counts as a failed conversion.
    if (wide.empty() && !value.empty()) {
        return std::nullopt;
    }
    return wide;
}

} // namespace corvanta::platform
