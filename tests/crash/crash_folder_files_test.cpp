#include "capture/crash_folder_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "testing/fixtures/temp_folder.h"

namespace corvanta::crash_handler {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

TEST(log_copy_path, joins_the_log_name_to_the_folder_with_forward_slashes)
{
    EXPECT_EQ(log_copy_path("/games/sample/logs/game.log", "/crashes/abc0001"), "/crashes/abc0001/game.log");
    EXPECT_EQ(log_copy_path("game.log", "C:\\crashes\\abc0001"), "C:/crashes/abc0001/game.log");
    EXPECT_EQ(log_copy_path("/logs/j\xc3\xa9u.log", "/crashes/abc0001"), "/crashes/abc0001/j\xc3\xa9u.log");
}

class crash_folder_files : public ::testing::Test {
protected:
    temp_folder temp;
    fs::path folder = temp.path() / "abc0001";
    fs::path log = temp.path() / "game.log";

    void SetUp() override { fs::create_directory(folder); }
};

TEST_F(crash_folder_files, game_log_is_copied_byte_for_byte)
{
    const std::string contents("first line\r\nsecond line\n\0binary", 31);
    write_bytes(log, contents);
    EXPECT_EQ(copy_game_log(folder.string(), log.string()), error::code::ok);
    EXPECT_EQ(read_bytes(folder / "game.log"), contents);
}

TEST_F(crash_folder_files, log_copy_needs_a_source_and_never_overwrites)
{
    EXPECT_EQ(copy_game_log(folder.string(), log.string()), error::code::ok);
    EXPECT_FALSE(fs::exists(folder / "game.log"));

    EXPECT_EQ(copy_game_log(folder.string(), ""), error::code::ok);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);

    write_bytes(log, "new");
    write_bytes(folder / "game.log", "already here");
    EXPECT_EQ(copy_game_log(folder.string(), log.string()), error::code::ok);
    EXPECT_EQ(read_bytes(folder / "game.log"), "already here");
}

TEST_F(crash_folder_files, failed_copy_reports_log_copy_failed)
{
    write_bytes(log, "text");
    EXPECT_EQ(copy_game_log((temp.path() / "no_folder").string(), log.string()), error::code::log_copy_failed);
}

TEST_F(crash_folder_files, crash_link_is_appended_to_the_copy_without_line_breaks)
{
    write_bytes(log, "last line without end");
    copy_game_log(folder.string(), log.string());
    const crash_url_info url{"https://crash.example.test", folder.string(), "abc", log.string()};
    url.append_to_log_copy();
    EXPECT_EQ(read_bytes(folder / "game.log"),
              "last line without endCrash URL : https://crash.example.test/admin/crashes/abc");
    EXPECT_EQ(read_bytes(log), "last line without end");
}

TEST_F(crash_folder_files, crash_link_is_not_written_without_a_copy)
{
    const crash_url_info url{"http://h", folder.string(), "abc", log.string()};
    url.append_to_log_copy();
    EXPECT_FALSE(fs::exists(folder / "game.log"));

    const crash_url_info no_log{"http://h", folder.string(), "abc", ""};
    no_log.append_to_log_copy();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
}

TEST_F(crash_folder_files, crash_link_text)
{
    std::ostringstream out;
    crash_url_info{"", "", "", ""}.write_url(out);
    EXPECT_EQ(out.str(), "Crash URL : /admin/crashes/");
}

TEST_F(crash_folder_files, session_id_file_holds_exactly_the_id)
{
    EXPECT_EQ((crash_session_info{"4c1f-77", folder.string()}.write_session_id_file()), error::code::ok);
    EXPECT_EQ(read_bytes(folder / "session_id"), "4c1f-77");

    EXPECT_EQ((crash_session_info{"", folder.string()}.write_session_id_file()), error::code::ok);
    EXPECT_TRUE(fs::exists(folder / "session_id"));
    EXPECT_EQ(read_bytes(folder / "session_id"), "");
}

TEST_F(crash_folder_files, session_id_file_that_cannot_be_made_reports_the_failure)
{
    const crash_session_info info{"id", (temp.path() / "no_folder").string()};
    EXPECT_EQ(info.write_session_id_file(), error::code::session_id_write_failed);
}

} // namespace
} // namespace corvanta::crash_handler
