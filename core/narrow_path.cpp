#include "core/narrow_path.h"

#include "core/utilities.h"
#include "platform/code_page.h"

namespace corvanta {

std::string utf8_from_narrow(const std::string& text)
{
    return is_valid_utf8(text) ? text : wide_to_utf8(platform::ansi_to_wide(text));
}

// A plain narrow string would go through the C library's locale on Windows (and raise on some bytes),
// while the char8_t form is decoded as UTF-8 there and taken as the bytes on Linux.
std::filesystem::path path_from_narrow(const std::string& text)
{
    const std::string utf8 = utf8_from_narrow(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace corvanta
