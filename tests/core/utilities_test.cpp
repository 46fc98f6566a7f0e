/*
 * Pins down the byte-level behaviour of the text helpers by checking outputs for chosen inputs,
 * including empty, malformed and embedded-NUL text. The GUID and timestamp tests check only the
 * shape, by regular expression, plus that two GUIDs differ.
 */
#include "core/utilities.h"

#include <gtest/gtest.h>

#include <regex>

namespace corvanta {
namespace {

// Each byte outside letters, digits and -._~ becomes % and two uppercase hex digits, one escape
// per byte, so multi-byte characters, NUL and 0xFF are all escaped byte by byte.
TEST(url_encode, keeps_unreserved_and_escapes_everything_else)
{
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"\xC3\xA9", "%C3%A9"},
        {"?&=#%+", "%3F%26%3D%23%25%2B"},
        {std::string("\0\xFF", 2), "%00%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_encode(c.input), c.expected) << c.input;
    }
}

TEST(text_conversion, round_trips_valid_text_and_rejects_invalid)
{
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE";
    EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
    EXPECT_EQ(utf8_to_wide("\xC3\xA9"), L"\u00E9");

    // Each input is malformed UTF-8: the conversion gives an empty result rather than a partial
    // one, and the validator agrees.
    for (const std::string invalid : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_TRUE(utf8_to_wide(invalid).empty()) << invalid;
        EXPECT_FALSE(is_valid_utf8(invalid)) << invalid;
    }
    // Conversion stops at an embedded NUL, so of the five bytes only "ab" comes through.
    EXPECT_EQ(utf8_to_wide(std::string("ab\0cd", 5)), L"ab");
    // A lone surrogate cannot be written as UTF-8, so the result is empty.
    EXPECT_TRUE(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))).empty());
    EXPECT_TRUE(utf8_to_wide("").empty());
}

TEST(utf8_truncate, never_cuts_inside_a_character)
{
    // Seven bytes: "ab", then a two-byte character ending at byte 4 and a three-byte one ending at
    // byte 7. A limit of 3 or 6 falls inside a character, which is then dropped whole.
    const std::string text = "ab\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(utf8_truncate(text, 100), text);
    EXPECT_EQ(utf8_truncate(text, 3), "ab");
    EXPECT_EQ(utf8_truncate(text, 4), "ab\xC3\xA9");
    EXPECT_EQ(utf8_truncate(text, 6), "ab\xC3\xA9");
    EXPECT_EQ(utf8_truncate(text, 0), "");
}

TEST(to_lower_copy, changes_only_ascii_capitals)
{
    EXPECT_EQ(to_lower_copy("Steam \xC3\x89PIC"), "steam \xC3\x89pic");
}

TEST(make_guid_string, has_the_documented_shape_and_is_fresh)
{
    const std::regex dashed("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    const std::regex plain("[0-9a-f]{32}");
    const auto first = make_guid_string(true);
    EXPECT_TRUE(std::regex_match(first, dashed)) << first;
    EXPECT_TRUE(std::regex_match(make_guid_string(false), plain));
    EXPECT_NE(first, make_guid_string(true));
}

TEST(timestamps, have_the_documented_shape)
{
    EXPECT_TRUE(std::regex_match(utc_timestamp_ms(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_TRUE(std::regex_match(utc_timestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

} // namespace
} // namespace corvanta
