#include "platform/file_status.h"

#include "core/narrow_path.h"

#include <cerrno>
#include <sys/stat.h>

namespace corvanta::platform {

path_presence query_path(const std::string& path, std::error_code& failure)
{
    failure.clear();
    struct stat info {};
    if (::stat(path_from_narrow(path).c_str(), &info) == 0) {
        return path_presence::exists;
    }
    const int error = errno;
    // ENOTDIR: a file stands where a folder of the path should be, which is "not there" too.
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
        return path_presence::missing;
    }
    failure = std::error_code(error, std::generic_category());
    return path_presence::error;
}

} // namespace corvanta::platform
