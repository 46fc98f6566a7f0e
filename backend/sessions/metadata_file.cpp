#include "backend/sessions/metadata_file.h"

#include "core/utilities.h"
#include "platform/code_page.h"

#include <fstream>
#include <limits>
#include <new>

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
    const std::string name = path.substr(start);
#ifdef _WIN32
    // Narrow paths are in the ANSI code page on Windows; the backend takes UTF-8.
    return wide_to_utf8(platform::ansi_to_wide(name));
#else
    return name;
#endif
}

std::optional<std::vector<unsigned char>> read_whole_file(const std::string& path, std::uint64_t size)
{
    std::ifstream file(path, std::ios::binary);
    if (!file || size > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // Up to 3 GiB are asked for inside the game's tick: a failed upload, never a failed game.
        return std::nullopt;
    }
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(file.gcount()) != size) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace corvanta
