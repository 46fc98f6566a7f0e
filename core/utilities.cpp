/*
 * Text helpers built on a hand-written UTF-8 decoder and encoder instead of the C library's
 * locale. decode_utf8 checks one sequence at a time for is_valid_utf8 and utf8_to_wide, and
 * append_utf8 and append_wide turn scalar values back into bytes or wchar_t units. Both timestamps
 * split the system clock once into whole seconds and milliseconds, then print the seconds through
 * gmtime and strftime. No function keeps state between calls; the GUID bytes come from the
 * platform layer and are only formatted here.
 */
#include "core/utilities.h"

#include "platform/guid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace corvanta {
namespace {

bool is_unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes one scalar value starting at `pos`; false on any malformed, overlong or surrogate sequence.
bool decode_utf8(const std::string& text, std::size_t& pos, char32_t& out)
{
    // Precondition: pos < text.size(), which each caller's loop guarantees.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    // The lead byte fixes the length and the smallest value that length may carry: C3 A9 gives
    // length 2 and value 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here instead of reading past it.
    if (pos + length > text.size()) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(byte)) {
            return false;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms fail on the minimum (C0 80 decodes to 0, below 0x80), as do values past
    // U+10FFFF and UTF-16 surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    out = value;
    pos += length;
    return true;
}

void append_utf8(std::string& out, char32_t value)
{
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

void append_wide(std::wstring& out, char32_t value)
{
    // With a 16-bit wchar_t, values above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is
    // 0xF600, giving 0xD83D and 0xDE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (value >= 0x10000) {
            value -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (value >> 10));
            out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(value);
}

std::int64_t seconds_since_epoch(std::int64_t& milliseconds)
{
    using namespace std::chrono;
    // Whole 100 ns ticks first, so the split into seconds and milliseconds truncates like the clock does.
    const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                           system_clock::now().time_since_epoch())
                           .count();
    // Example: 17'000'012'345'678 ticks give 1'700'001 seconds and 1'700'001'234 - 1'700'001'000 =
    // 234 milliseconds.
    const std::int64_t seconds = ticks / 10'000'000;
    milliseconds = ticks / 10'000 - seconds * 1000;
    return seconds;
}

std::string format_utc(std::int64_t seconds, const char* pattern)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm calendar{};
#if defined(_WIN32)
    gmtime_s(&calendar, &time);
#else
    gmtime_r(&time, &calendar);
#endif
    std::array<char, 64> buffer{};
    // strftime returns 0 when the text would not fit in 64 bytes, which yields an empty string.
    const auto length = std::strftime(buffer.data(), buffer.size(), pattern, &calendar);
    return std::string(buffer.data(), length);
}

} // namespace

std::string url_encode(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Every other byte is escaped on its own, UTF-8 bytes included: a space becomes %20, and
        // C3 A9 becomes %C3%A9.
        if (is_unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::wstring utf8_to_wide(const std::string& text)
{
    // Like a NUL-terminated conversion, the text ends at its first NUL.
    const std::string input = text.substr(0, text.find('\0'));
    std::wstring out;
    out.reserve(input.size());
    std::size_t pos = 0;
    while (pos < input.size()) {
        char32_t value = 0;
        // One malformed sequence anywhere empties the whole result instead of dropping or
        // replacing it.
        if (!decode_utf8(input, pos, value)) {
            return {};
        }
        append_wide(out, value);
    }
    return out;
}

bool is_valid_utf8(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t value = 0;
        if (!decode_utf8(text, pos, value)) {
            return false;
        }
    }
    return true;
}

std::string wide_to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto value = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // A high surrogate joins the next unit only when that unit is a low surrogate;
            // otherwise it stays alone and fails the check below, so an unpaired surrogate empties
            // the result.
            if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size()) {
                const auto low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            return {};
        }
        append_utf8(out, value);
    }
    return out;
}

std::string to_lower_copy(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        // Bytes at or above 0x80 are untouched, so UTF-8 sequences pass through unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string utc_timestamp_ms()
{
    std::int64_t milliseconds = 0;
    const auto seconds = seconds_since_epoch(milliseconds);
    std::array<char, 8> fraction{};
    // Milliseconds run from 0 to 999, so the fraction needs at most four characters plus the NUL:
    // 45 becomes ".045".
    std::snprintf(fraction.data(), fraction.size(), ".%03d", static_cast<int>(milliseconds));
    return format_utc(seconds, "%Y-%m-%dT%H:%M:%S") + fraction.data() + "Z";
}

std::string utc_timestamp()
{
    std::int64_t milliseconds = 0;
    return format_utc(seconds_since_epoch(milliseconds), "%Y-%m-%dT%H:%M:%SZ");
}

std::string make_guid_string(bool with_dashes)
{
    const auto guid = platform::create_guid();
    if (!guid) {
        return {};
    }
    const auto& b = *guid;
    std::array<char, 40> buffer{};
    // Sixteen bytes as two hex digits each make 32 characters, plus four dashes when asked for,
    // which fits the 40-byte buffer.
    const char* pattern = with_dashes ? "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x"
                                      : "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x";
    std::snprintf(buffer.data(), buffer.size(), pattern, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                  b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buffer.data();
}

std::string utf8_truncate(const std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t cut = max_bytes;
    // text[cut] exists because the text is longer than max_bytes. On a continuation byte the cut
    // steps back to the lead byte, so the partial sequence is dropped whole: C3 A9 cut to 1 byte
    // gives "".
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) {
        --cut;
    }
    return text.substr(0, cut);
}

} // namespace corvanta
