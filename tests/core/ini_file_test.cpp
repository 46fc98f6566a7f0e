/*
 * Exercises the ini file behind the config getters and writers: the getters read config_path on
 * each call and copy a present value into the setting, numbers parse as stoul does, and flags are
 * false only for zero. Writes create or rewrite the whole file with a UTF-8 signature and CRLF
 * lines, keep everything else in it, and leave it untouched on failure. Paths and file text are
 * taken as UTF-8 or, failing that, as the ANSI code page. Each test gets a fresh file in its own
 * temporary folder.
 */
#include "core/config.h"
#include "core/ini_file.h"
#include "core/narrow_path.h"
#include "testing/fixtures/held_file.h"
#include "testing/fixtures/temp_folder.h"

#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

#include <stdexcept>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#endif

namespace corvanta {
namespace {

using testing::read_bytes;
using testing::write_bytes;

// The UTF-8 signature every written file is expected to begin with.
constexpr char bom[] = "\xEF\xBB\xBF";

// Turns a path into UTF-8 bytes in a std::string, the form the ini functions take as a path.
std::string utf8_text(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

class ini_file : public ::testing::Test {
protected:
    // Points config_path at a file that does not exist yet, and clears the settings the tests
    // read, so each value seen comes from the file.
    void SetUp() override
    {
        path = folder.file("corvanta.ini");
        config::config_path = path;
        config::set(config::fps, 0);
        config::set(config::kps, 0);
        config::set(config::store_crash_video, false);
        config::subtitle_type.clear();
    }
    // Clearing the path keeps later tests from reading this folder's file after it is removed.
    void TearDown() override { config::config_path.clear(); }

    testing::temp_folder folder;
    std::string path;
};

TEST_F(ini_file, text_with_signature_is_utf8_and_without_it_is_the_ansi_code_page)
{
    write_bytes(path, std::string(bom) + "[recorder]\r\nsub_type = caf\xC3\xA9\r\n");
    EXPECT_STREQ(config_get_subtitle_type(), "caf\xC3\xA9");

    // The same bytes without the signature are taken as the ANSI code page.
    write_bytes(path, "[recorder]\r\nsub_type = caf\xC3\xA9\r\n");
    // The two bytes are two Windows-1252 letters, each re-encoded as UTF-8.
    EXPECT_STREQ(config_get_subtitle_type(), "caf\xC3\x83\xC2\xA9");
}

// Each case is a fresh file; leading spaces, a plus sign and trailing letters are accepted, and
// "-1" wraps to 4294967295 as an unsigned conversion does.
TEST_F(ini_file, numbers_parse_like_the_runtime_conversion)
{
    const struct {
        const char* value;
        std::uint32_t expected;
    } accepted[] = {{"12", 12}, {"12fps", 12}, {"  7", 7}, {"+3", 3}, {"-1", 4294967295u}, {"4294967295", 4294967295u}};
    for (const auto& c : accepted) {
        write_bytes(path, std::string("[recorder]\nfps = ") + c.value + "\n");
        EXPECT_EQ(config_get_fps(), c.expected) << c.value;
    }

    // Set to 9 so the failing reads below can be seen to leave the setting as it was.
    config::set(config::fps, 9);
    // One past the largest 32-bit value throws rather than wrapping.
    write_bytes(path, "[recorder]\nfps = 4294967296\n");
    try {
        config_get_fps();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "stoul argument out of range");
    }
    write_bytes(path, "[recorder]\nfps = frames\n");
    try {
        config_get_fps();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "invalid stoul argument");
    }
    // The empty value is skipped and the key in capitals is not the same key, so fps stays 9.
    write_bytes(path, "[recorder]\nfps =\nFPS = 3\n");
    EXPECT_EQ(config_get_fps(), 9u) << "empty value or a key in other case leaves the setting";
}

// Only text that trims to exactly "0" is false; "00" and "false" both read as true.
TEST_F(ini_file, flags_are_true_unless_exactly_zero)
{
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"0", false}, {"  0  ", false}, {"1", true}, {"00", true}, {"false", true}};
    for (const auto& c : cases) {
        write_bytes(path, std::string("[recorder]\r\nstore_video = ") + c.value + "\r\n");
        EXPECT_EQ(config_get_store_crash_video(), c.expected) << c.value;
    }
}

// The getter keeps the last value it read, so a removed key or a removed file leaves 7.
TEST_F(ini_file, a_value_once_read_stays_after_the_key_is_removed)
{
    config::set(config::fps, 5);
    write_bytes(path, "[recorder]\nfps = 7\n");
    EXPECT_EQ(config_get_fps(), 7u);
    write_bytes(path, "[recorder]\n");
    EXPECT_EQ(config_get_fps(), 7u);
    std::filesystem::remove(path);
    EXPECT_EQ(config_get_fps(), 7u);
}

// A write also updates the setting itself, not only the file.
TEST_F(ini_file, writing_into_a_missing_file_creates_it_with_signature_and_crlf)
{
    write_ini_fps(path, 5);
    EXPECT_EQ(read_bytes(path), std::string(bom) + "[recorder]\r\nfps = 5\r\n");
    EXPECT_EQ(config::get(config::fps), 5u);
}

TEST_F(ini_file, writing_keeps_other_sections_keys_and_comments)
{
    write_bytes(path, "; tuned by hand\r\n[recorder]\r\nfps = 30\r\nkps = 4\r\n\r\n[profiling]\r\nenable_microprofile = 1\r\n");
    // Only the fps line changes in place; the new sub_type key goes at the end of its section.
    write_ini_fps(path, 12);
    write_ini_sub_type(path, "key_name");
    // The parser puts two empty lines after a leading comment, as between sections.
    EXPECT_EQ(read_bytes(path), std::string(bom) +
                                    "; tuned by hand\r\n\r\n\r\n[recorder]\r\nfps = 12\r\nkps = 4\r\nsub_type = key_name\r\n"
                                    "\r\n\r\n[profiling]\r\nenable_microprofile = 1\r\n");
}

TEST_F(ini_file, writing_an_ansi_file_keeps_its_text)
{
    // Read as the ANSI code page, the single byte is rewritten as its two-byte UTF-8 form, and the
    // signature is added.
    write_bytes(path, "[recorder]\r\nsub_type = caf\xE9\r\n");
    write_ini_fps(path, 6);
    EXPECT_EQ(read_bytes(path), std::string(bom) + "[recorder]\r\nsub_type = caf\xC3\xA9\r\nfps = 6\r\n");
}

TEST_F(ini_file, a_value_with_a_line_break_never_reaches_the_file)
{
    write_ini_fps(path, 5);
    const auto before = read_bytes(path);
    // The setting takes the value, but the file is left byte for byte as before, so no line can be
    // injected into another section.
    write_ini_sub_type(path, "key_name\r\n[profiling]\r\nenable_microprofile = 1");
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(config::subtitle_type, "key_name\r\n[profiling]\r\nenable_microprofile = 1");
}

// With no path, writes change only the in-memory settings and a read returns empty text.
TEST_F(ini_file, an_empty_path_changes_only_the_settings)
{
    write_ini_kps("", 3);
    write_ini_store_video("", true);
    EXPECT_EQ(config::get(config::kps), 3u);
    EXPECT_TRUE(config::get(config::store_crash_video));
    EXPECT_EQ(ini_read_value("", "recorder", "kps"), "");
}

// The same file, named in UTF-8 or, as a game that speaks the ANSI API names it, in code page 1252.
TEST_F(ini_file, a_path_that_is_not_utf8_is_read_in_the_ansi_code_page)
{
    const auto accented = utf8_text(folder.path() / path_from_narrow("caf\xC3\xA9.ini"));
    // The same file named with the one-byte ANSI spelling of the letter.
    const auto ansi = utf8_text(folder.path()) + "/caf\xE9.ini";
    EXPECT_NO_THROW(write_ini_fps(accented, 8));
    EXPECT_EQ(read_bytes(path_from_narrow(accented)), std::string(bom) + "[recorder]\r\nfps = 8\r\n");
    EXPECT_EQ(ini_read_value(ansi, "recorder", "fps"), "8");

    // A write through the ANSI name must land in the file the UTF-8 name reads, keeping fps; the
    // folder still holds one file.
    write_ini_kps(ansi, 4);
    EXPECT_EQ(ini_read_value(accented, "recorder", "kps"), "4");
    EXPECT_EQ(ini_read_value(accented, "recorder", "fps"), "8") << "the ANSI path rewrote the same file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

#if defined(_WIN32)
// A scanner or indexer that has the ini file open for a moment: Windows refuses to replace it meanwhile.
TEST_F(ini_file, a_write_waits_for_another_program_to_let_go_of_the_file)
{
    // The other program's handle is let go after 100 ms, so the write must retry until then rather
    // than give up.
    write_bytes(path, "[recorder]\r\nfps = 3\r\n");
    testing::held_file held(path);
    ASSERT_TRUE(held.is_open());
    held.release_after(std::chrono::milliseconds(100));

    write_ini_fps(path, 8);

    EXPECT_EQ(ini_read_value(path, "recorder", "fps"), "8");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file left";
}
#endif

TEST_F(ini_file, a_folder_on_the_way_that_is_a_file_reads_as_missing)
{
    // A path whose folder part is a plain file reads as empty text, as a missing file does.
    write_bytes(folder.file("plain"), "x");
    EXPECT_EQ(ini_read_value(folder.file("plain") + "/corvanta.ini", "recorder", "fps"), "");
}

TEST_F(ini_file, import_default_config_reads_another_file_once)
{
    // An empty path imports nothing and succeeds; a missing file or a missing folder both report
    // config_file_missing.
    EXPECT_EQ(import_default_config(""), error::code::ok);
    EXPECT_EQ(import_default_config(folder.file("missing.ini").c_str()), error::code::config_file_missing);
    EXPECT_EQ(import_default_config((folder.file("no/such/folder.ini")).c_str()), error::code::config_file_missing);

    config::set(config::kps, 2);
    config::set(config::store_crash_video, true);
    const auto defaults = folder.file("defaults.ini");
    // kps is empty and so keeps 2, and store_video = 0 turns the flag off; keys in other sections
    // are imported too.
    write_bytes(defaults, "[recorder]\nfps = 12\nkps =\nstore_video = 0\ntotal_seconds = 20\nsub_type = key_code\n"
                          "[profiling]\nenable_microprofile = 1\n");
    EXPECT_EQ(import_default_config(defaults.c_str()), error::code::ok);
    EXPECT_EQ(config::get(config::fps), 12u);
    EXPECT_EQ(config::get(config::kps), 2u);
    EXPECT_FALSE(config::get(config::store_crash_video));
    EXPECT_EQ(config::get(config::total_seconds), 20u);
    EXPECT_EQ(config::subtitle_type, "key_code");
    EXPECT_TRUE(config::get(config::enable_microprofile));

    // Importing did not move config_path, so the getter reads the fixture's file, not the
    // defaults.
    write_bytes(path, "[recorder]\nfps = 3\n");
    EXPECT_EQ(config_get_fps(), 3u) << "the getters go on reading config_path";
}

TEST_F(ini_file, settings_round_trip_through_a_path_with_letters_outside_ascii)
{
    // Latin letters the usual Windows code page holds, then letters it does not.
    for (const char* name : {"Jos\xC3\xA9 M\xC3\xBCller", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}) {
        SCOPED_TRACE(name);
        const auto where = folder.path() / path_from_narrow(name);
        std::filesystem::create_directories(where);
        config::config_path = utf8_text(where / path_from_narrow(std::string(name) + ".ini"));

        write_ini_fps(config::config_path, 24);
        write_ini_sub_type(config::config_path, "key_name");
        // Cleared so the values must come back from the file, first through the getters, then
        // through an import.
        config::set(config::fps, 0);
        config::subtitle_type.clear();
        EXPECT_EQ(config_get_fps(), 24u);
        EXPECT_STREQ(config_get_subtitle_type(), "key_name");

        config::set(config::fps, 0);
        EXPECT_EQ(import_default_config(config::config_path.c_str()), error::code::ok);
        EXPECT_EQ(config::get(config::fps), 24u);
    }
}

// A path naming a folder: reads and import find nothing and throw nothing, and a write updates the
// setting without putting anything inside the folder.
TEST_F(ini_file, a_path_that_names_a_folder_reads_nothing_and_is_never_written)
{
    const auto named = folder.file("settings");
    std::filesystem::create_directory(named);
    config::config_path = named;
    config::set(config::fps, 9);

    EXPECT_NO_THROW(EXPECT_EQ(config_get_fps(), 9u));
    EXPECT_NO_THROW(EXPECT_EQ(import_default_config(named.c_str()), error::code::ok));
    EXPECT_NO_THROW(write_ini_fps(named, 5));
    EXPECT_EQ(config::get(config::fps), 5u);
    EXPECT_TRUE(std::filesystem::is_directory(named));
    EXPECT_TRUE(std::filesystem::is_empty(named));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "no temporary file is left beside it";
}

#if !defined(_WIN32)
// A write cut short, as on a full disk: the limit on file size stands in for the disk.
TEST_F(ini_file, a_write_that_fails_half_way_leaves_the_file_as_it_was)
{
    // Over 4000 bytes, well past the 1024-byte limit set below, so any rewrite fails part way.
    const std::string before = "[recorder]\r\nfps = 30\r\nsub_type = " + std::string(4000, 'x') + "\r\nkps = 4\r\n";
    write_bytes(path, before);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring the signal makes an oversized write fail with an error instead of ending the
    // process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    write_ini_fps(path, 12);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "no temporary file is left beside it";
    // With the limit lifted, the same write succeeds and keeps kps from the old file.
    write_ini_fps(path, 12);
    EXPECT_EQ(ini_read_value(path, "recorder", "fps"), "12");
    EXPECT_EQ(ini_read_value(path, "recorder", "kps"), "4");
}
#endif

} // namespace
} // namespace corvanta
