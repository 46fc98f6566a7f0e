/*
 * Checks the public config functions against the internal settings: which api key, version and
 * namespace texts validate_config accepts, that setters keep their own copy of the text, that
 * basic profiling follows any profiling flag, what the library exception reports, and how
 * compress_data passes on the result of the game's compression function.
 */
#include "core/config.h"

#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

// Only the three exact example texts are rejected. A change of case or a leading space is enough
// to pass, and any empty setting fails.
TEST(validate_config, needs_three_settings_that_are_not_the_examples)
{
    const struct {
        const char* api_key;
        const char* game_version_id;
        const char* name_space;
        bool valid;
    } cases[] = {
        {"key", "version", "space", true},
        {"", "version", "space", false},
        {"key", "", "space", false},
        {"key", "version", "", false},
        {"example_api_key", "version", "space", false},
        {"Example_api_key", "version", "space", true},
        {"key", "example_gameversion_id", "space", false},
        {"key", "version", "example_namespace", false},
        {"key", "version", " example_namespace", true},
    };
    // Each row sets all three settings, so no value carries over from the row before.
    for (const auto& c : cases) {
        config_set_api_key(c.api_key);
        config_set_game_version_id(c.game_version_id);
        config_set_namespace(c.name_space);
        EXPECT_EQ(validate_config(), c.valid) << c.api_key << " / " << c.game_version_id << " / " << c.name_space;
    }
}

TEST(configuration, setters_copy_and_getters_return_the_text)
{
    std::string text = "http://127.0.0.1:1";
    EXPECT_EQ(config_set_base_url(text.c_str()), error::code::ok);
    // The caller's buffer changes after the call but the getter does not, so the setter kept its
    // own copy.
    text[0] = 'X';
    EXPECT_STREQ(config_get_base_url(), "http://127.0.0.1:1");
    EXPECT_EQ(config_set_base_url(nullptr), error::code::ok);
    EXPECT_STREQ(config_get_base_url(), "http://127.0.0.1:1") << "a null text changes nothing";
}

TEST(configuration, basic_profiling_counts_any_profiling_flag)
{
    // Assumes every profiling flag starts off; the flag is switched back so later tests see the
    // same start.
    EXPECT_FALSE(config_get_enable_basic_profiling());
    config::set(config::enable_battery_profiling, true);
    EXPECT_TRUE(config_get_enable_basic_profiling());
    config::set(config::enable_battery_profiling, false);
}

TEST(library_exception, keeps_its_text_and_answers_unknown_exception)
{
    try {
        throw error::exception("CreateFileMapping failed. Error Code: 5");
    } catch (const std::exception& caught) {
        // what() answers the fixed text, while the message survives in the text member, reached
        // through the derived type.
        EXPECT_STREQ(caught.what(), "Unknown exception");
        EXPECT_EQ(dynamic_cast<const error::exception&>(caught).text, "CreateFileMapping failed. Error Code: 5");
    }
}

TEST(compression, the_code_says_whether_the_game_function_compressed)
{
    const struct {
        const char* name;
        file_compression_function function;
        error::code code;
        const char* destination;
        int size;
    } rows[] = {
        // Nothing is written: a caller that took the capacity as the compressed size read garbage.
        {"no function", nullptr, error::code::compression_function_missing, "before", 8},
        {"function failed",
         [](void* out, int& out_size, const void*, int) {
             // Writes one byte and a size before failing, so the row shows that compress_data
             // passes on what the function left: "zefore" and size 1.
             static_cast<char*>(out)[0] = 'z';
             out_size = 1;
             return false;
         },
         error::code::compression_failed, "zefore", 1},
        {"function compressed",
         [](void* out, int& out_size, const void* in, int in_size) {
             // Copies "abc" over the first three bytes of "before", giving "abcore" with size 3.
             std::memcpy(out, in, static_cast<std::size_t>(in_size));
             out_size = in_size;
             return true;
         },
         error::code::ok, "abcore", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh buffer for each row; size goes in as the capacity, 8, and comes out as the
        // written size.
        char destination[8] = "before";
        int size = 8;
        set_file_compression_function(row.function);
        EXPECT_EQ(compress_data(destination, size, "abc", 3), row.code);
        EXPECT_STREQ(destination, row.destination);
        EXPECT_EQ(size, row.size);
    }
    // Clears the global function so later tests start with none.
    set_file_compression_function(nullptr);
}

} // namespace
} // namespace corvanta
