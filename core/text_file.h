#pragma once

#include <string>
#include <string_view>

namespace corvanta {

// Text files that go into the crash folder (the hardware report, the helper's log and one-line files) end
// their lines with CR LF, as the Windows runtime's text mode writes them; elsewhere the CR is added here,
// so a crash folder holds the same bytes on every platform.
inline std::string to_text_mode(std::string_view text)
{
#if defined(_WIN32)
    return std::string(text);
#else
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
#endif
}

} // namespace corvanta
