// Small stateless conversions shared by the subsystems.
#pragma once

#include <cstddef>
#include <string>

namespace corvanta {

// Percent-encodes every byte outside RFC 3986's unreserved set, with upper-case hex digits.
std::string url_encode(const std::string& text);

// UTF-8 <-> wide text. Windows: UTF-16; Linux: UTF-32 (the platform's wchar_t). Invalid input gives "".
std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

// True when the whole text (embedded NULs included) is well-formed UTF-8.
bool is_valid_utf8(const std::string& text);

// Lower-cases "A" to "Z" only.
std::string to_lower_copy(const std::string& text);

// UTC timestamps: "2024-05-01T09:03:07.045Z" and "2024-05-01T09:03:07Z".
std::string utc_timestamp_ms();
std::string utc_timestamp();

// A new GUID as lower-case hex, 8-4-4-4-12 with dashes or 32 digits without; "" when none can be made.
std::string make_guid_string(bool with_dashes);

// At most `max_bytes` bytes of `text`, never ending inside a UTF-8 sequence.
std::string utf8_truncate(const std::string& text, std::size_t max_bytes);

} // namespace corvanta
