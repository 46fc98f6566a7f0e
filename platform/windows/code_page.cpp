/*
 * Converts text in the system's active ANSI code page to a wide string in two calls to
 * MultiByteToWideChar: one to measure, one to convert.
 */
#include "platform/code_page.h"

#include <windows.h>

namespace corvanta::platform {

std::wstring ansi_to_wide(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // A null output buffer makes the call return the wide length needed. Since size has no
    // terminator, none is counted or added. A result of 0 means the bytes could not be converted,
    // and an empty string is returned.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, out.data(), length);
    return out;
}

} // namespace corvanta::platform
