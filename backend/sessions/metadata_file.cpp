/*
 * Cuts a path to its file name by skipping a leading drive letter with colon, then everything up
 * to the last slash or backslash; "C:log.txt" gives "log.txt", "dir/" gives "".
 */
#include "backend/sessions/metadata_file.h"

namespace corvanta {

std::string metadata_file_name(const std::string& path)
{
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        start = 2;
    }
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos && separator >= start) {
        start = separator + 1;
    }
    return path.substr(start);
}

} // namespace corvanta
