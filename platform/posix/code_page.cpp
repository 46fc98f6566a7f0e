#include "platform/code_page.h"

namespace corvanta::platform {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1 control of the same value,
// as the system's conversion does.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::wstring ansi_to_wide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte >= 0x80 && byte <= 0x9F) ? static_cast<wchar_t>(cp1252_high[byte - 0x80])
                                               : static_cast<wchar_t>(byte);
    }
    return out;
}

} // namespace corvanta::platform
