/*
 * Tests the files written into a crash folder: the game log copy with its appended crash link, the
 * session_id file and additional_info.json. Each test gets a temporary folder with an empty
 * abc0001 subfolder, and a log path that exists only once the test writes it. The later tests
 * cover failures: a full disk, a name that cannot be taken and, on Windows, a file held open
 * elsewhere. Each of these must leave either a complete file or a complete .partial one, never a
 * cut file.
 */
#include "capture/crash_folder_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "capture/shared_mem_manager.h"
#include "core/singleton.h"
#include "testing/fixtures/held_file.h"
#include "testing/fixtures/temp_folder.h"

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#endif

namespace corvanta::crash_handler {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

TEST(log_copy_path, joins_the_log_name_to_the_folder_with_forward_slashes)
{
    // Only the log's file name is kept and joined with '/'; the folder's backslashes become
    // forward slashes, and non-ASCII bytes pass through unchanged.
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
    // Length 31 keeps the NUL: 10 + 2 bytes for the first line and CRLF, 11 + 1 for the second
    // line, 1 for the NUL, then 6 for "binary".
    const std::string contents("first line\r\nsecond line\n\0binary", 31);
    write_bytes(log, contents);
    EXPECT_EQ(copy_game_log(folder.string(), log.string()), error::code::ok);
    EXPECT_EQ(read_bytes(folder / "game.log"), contents);
}

TEST_F(crash_folder_files, log_copy_needs_a_source_and_never_overwrites)
{
    // The log has not been written yet, so the copy answers ok and makes nothing.
    EXPECT_EQ(copy_game_log(folder.string(), log.string()), error::code::ok);
    EXPECT_FALSE(fs::exists(folder / "game.log"));

    // An empty log path is also ok and leaves the folder empty.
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
    // The destination folder does not exist, so the copy fails with its own code.
    EXPECT_EQ(copy_game_log((temp.path() / "no_folder").string(), log.string()), error::code::log_copy_failed);
}

TEST_F(crash_folder_files, crash_link_is_appended_to_the_copy_without_line_breaks)
{
    write_bytes(log, "last line without end");
    copy_game_log(folder.string(), log.string());
    const crash_url_info url{"https://crash.example.test", folder.string(), "abc", log.string()};
    url.append_to_log_copy();
    // The link is the base URL + "/admin/crashes/" + the id, appended with no line break before
    // it, and the original log is left as it was.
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

#if !defined(_WIN32)
// Run in a child process that may not write a file beyond a few bytes; the signal that limit raises is
// ignored, so the writes fail as on a full disk. The number of checks that failed.
int write_crash_files_on_a_full_disk(const fs::path& folder, const fs::path& log)
{
    // Writing past the size limit raises SIGXFSZ, which ends the process by default; with the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit few_bytes{};
    // 16 bytes is less than each of the three files: a 4096-byte log, JSON holding a 100-byte
    // value, and a 100-byte id.
    few_bytes.rlim_cur = few_bytes.rlim_max = 16;
    setrlimit(RLIMIT_FSIZE, &few_bytes);
    int wrong = 0;
    const auto expect = [&](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "%s\n", what);
            ++wrong;
        }
    };
    expect(copy_game_log(folder.string(), log.string()) == error::code::log_copy_failed, "log copy result");
    expect(write_additional_info_file(folder.string()) == error::code::additional_info_write_failed,
           "additional information result");
    const crash_session_info session{std::string(100, 's'), folder.string()};
    expect(session.write_session_id_file() == error::code::session_id_write_failed, "session id result");
    // An empty folder shows that no failed write left a cut file or a .partial one behind.
    expect(fs::is_empty(folder), "a file was left in the folder");
    return wrong;
}

TEST_F(crash_folder_files, files_that_do_not_fit_are_reported_and_leave_no_cut_file)
{
    write_bytes(log, std::string(4096, 'l'));
    const auto manager = singleton<shared_mem::windows_impl>::instance();
    manager->update_additional_info("level", std::string(100, 'x'));
    // The fast style forks and runs the statement directly in the child, so the child sees the
    // manager and the "level" field set here.
    GTEST_FLAG_SET(death_test_style, "fast");
    // _Exit passes the count of failed checks out as the exit code and skips destructors, so the
    // child never removes the parent's temporary folder.
    EXPECT_EXIT(std::_Exit(write_crash_files_on_a_full_disk(folder, log)), ::testing::ExitedWithCode(0), "");
    singleton<shared_mem::windows_impl>::reset();
}
#endif

// A name taken by a folder stands for any rename the system keeps refusing: the complete file is kept
// under its ".partial" name, and a reader still tells it from a cut one.
TEST_F(crash_folder_files, a_complete_file_that_cannot_take_its_name_is_kept_as_partial)
{
    constexpr std::chrono::milliseconds patience{100};
    const auto manager = singleton<shared_mem::windows_impl>::instance();
    manager->update_additional_info("level", "forest");
    for (const char* name : {"additional_info.json", "session_id"}) {
        // A folder with something inside sits at each final name, so no rename onto that name can
        // succeed.
        fs::create_directories(folder / name / "taken");
    }

    EXPECT_EQ(write_additional_info_file(folder.string(), patience), error::code::additional_info_write_failed);
    EXPECT_EQ((crash_session_info{"4c1f-77", folder.string()}.write_session_id_file(patience)),
              error::code::session_id_write_failed);
    singleton<shared_mem::windows_impl>::reset();

    // The .partial files hold the full content, not a cut one.
    EXPECT_EQ(read_bytes(folder / "additional_info.json.partial"), R"({"level":"forest"})");
    EXPECT_EQ(read_bytes(folder / "session_id.partial"), "4c1f-77");
}

#if defined(_WIN32)
// Scanners, backup, sync and search tools open a file for a moment right after it is written; Windows
// refuses the rename while they hold the new file or the one it replaces.
TEST_F(crash_folder_files, a_rename_refused_while_another_program_holds_a_file_succeeds_once_it_lets_go)
{
    for (const char* held_name : {"session_id", "session_id.partial"}) {
        SCOPED_TRACE(held_name);
        // Each pass holds one name, first the final one and then the .partial one, and lets go
        // after 100 ms; without a patience argument, the write waits that long and then finishes
        // normally.
        testing::held_file held(folder / held_name);
        ASSERT_TRUE(held.is_open());
        held.release_after(std::chrono::milliseconds(100));

        EXPECT_EQ((crash_session_info{"4c1f-77", folder.string()}.write_session_id_file()), error::code::ok);

        EXPECT_EQ(read_bytes(folder / "session_id"), "4c1f-77");
        EXPECT_FALSE(fs::exists(folder / "session_id.partial"));
    }
}

TEST_F(crash_folder_files, a_file_held_for_longer_than_the_patience_is_kept_as_partial)
{
    constexpr std::chrono::milliseconds patience{200};
    write_bytes(folder / "session_id", "older");
    // The file is held for the whole call, longer than the 200 ms patience, so the rename never
    // happens and the older session_id stays.
    testing::held_file held(folder / "session_id");
    ASSERT_TRUE(held.is_open());

    EXPECT_EQ((crash_session_info{"4c1f-77", folder.string()}.write_session_id_file(patience)),
              error::code::session_id_write_failed);

    EXPECT_EQ(read_bytes(folder / "session_id.partial"), "4c1f-77");
    EXPECT_EQ(read_bytes(folder / "session_id"), "older");
}
#endif

} // namespace
} // namespace corvanta::crash_handler
