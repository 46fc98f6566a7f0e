#include "platform/file_status.h"

#include "core/narrow_path.h"

#include <windows.h>

namespace corvanta::platform {

path_presence query_path(const std::string& path, std::error_code& failure)
{
    failure.clear();
    if (GetFileAttributesW(path_from_narrow(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return path_presence::exists;
    }
    const DWORD error = GetLastError();
    // File or path not found, bad network path, or a name the file system cannot hold.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
        error == ERROR_INVALID_NAME) {
        return path_presence::missing;
    }
    failure = std::error_code(static_cast<int>(error), std::system_category());
    return path_presence::error;
}

} // namespace corvanta::platform
