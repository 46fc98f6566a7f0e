#include "core/narrow_path.h"

#include "core/utilities.h"

namespace corvanta {

// A plain narrow string would go through the C library's locale on Windows (and raise on some bytes),
// while the char8_t form is decoded as UTF-8 there and taken as the bytes on Linux.
std::filesystem::path path_from_utf8(const std::string& text)
{
    if (!is_valid_utf8(text)) {
        return {};
    }
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace corvanta
