/*
 * Tests handle_crash in-process with no helper running: which files it writes into a new crash
 * folder, and when it makes none. On success config::crash_folder is rewritten from the root to
 * the folder it made, and the crash_record's folder_filled flag makes later calls with that record
 * do nothing. A failed or skipped attempt leaves the flag clear, so a later call can still fill a
 * folder. Each test gets a fresh temp root and game log, settings from crash_settings, and a reset
 * shared-memory singleton.
 */
#include "capture/crash_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "tests/crash/crash_settings.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::crash_handler {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// A set, so the order of the listing does not matter. directory_iterator throws if the folder is
// missing.
std::set<std::string> files_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class handle_crash_test : public ::testing::Test {
protected:
    using manager = singleton<shared_mem::windows_impl>;

    testing::temp_folder temp;
    fs::path root = temp.path() / "crashes";
    fs::path game_log = temp.path() / "game.log";
    // Declared after root and game_log because members are initialised in declaration order, and
    // this one reads both.
    testing_support::crash_settings settings{root.string(), game_log.string()};
    crash_record record;

    // Mixed CRLF and LF endings, which the copy is expected to keep byte for byte.
    void SetUp() override { write_bytes(game_log, "boot\r\nlevel 2\n"); }
    void TearDown() override { manager::reset(); }
};

TEST_F(handle_crash_test, crash_before_init_and_session_fills_the_first_folder)
{
    handle_crash(record);

    const auto folder = root / "abc0001";
    EXPECT_EQ(config::crash_folder, root.string() + "/abc0001") << "the folder is joined with a forward slash";
    // No manager, so no additional information; the log copy is made without any helper.
    EXPECT_EQ(files_in(folder), (std::set<std::string>{"DxDiagOutput.txt", "game.log", "session_id"}));
    // With no session id the file still exists, and it is empty.
    EXPECT_EQ(read_bytes(folder / "session_id"), "");
    EXPECT_EQ(read_bytes(folder / "game.log"), "boot\r\nlevel 2\nCrash URL : https://backend.test/admin/crashes/abc");
    EXPECT_TRUE(record.folder_filled);
}

TEST_F(handle_crash_test, crash_with_a_session_and_crash_reporting_writes_every_library_file)
{
    const auto shared_memory = manager::instance();
    shared_memory->update_additional_info("level", "forest \"02\"");
    shared_memory->update_additional_info("build", "a\\b\n");
    config::session_id = "5f2c0a";
    config::set(config::enable_crash_reporter, true);
    // An editor on engine 5 starts numbering at 0, so the folder is abc0000.
    config::set(config::is_using_editor, true);
    config::set(config::engine_major_version, 5);

    handle_crash(record);

    const auto folder = root / "abc0000";
    EXPECT_EQ(files_in(folder),
              (std::set<std::string>{"DxDiagOutput.txt", "additional_info.json", "game.log", "session_id"}));
    // Quotes, backslashes and newlines are escaped, and keys keep the order in which they were
    // added.
    EXPECT_EQ(read_bytes(folder / "additional_info.json"), R"({"level":"forest \"02\"","build":"a\\b\n"})");
    EXPECT_EQ(read_bytes(folder / "session_id"), "5f2c0a");
    // With crash reporting on, the block stays active, unlike the session-only case below.
    EXPECT_FALSE(shared_memory->is_inactive());
}

TEST_F(handle_crash_test, empty_store_is_written_as_an_empty_object)
{
    const auto shared_memory = manager::instance();
    shared_memory->update_additional_info("gone", "soon");
    // The store is emptied after it was used, and the file is still written as an empty object.
    shared_memory->empty_additional_info();
    handle_crash(record);
    EXPECT_EQ(read_bytes(root / "abc0001" / "additional_info.json"), "{}");
}

TEST_F(handle_crash_test, second_call_after_a_filled_folder_does_nothing)
{
    handle_crash(record);
    const auto first = config::crash_folder;
    // session_id is removed so that a second fill would show by bringing it back.
    fs::remove(fs::path(first) / "session_id");

    handle_crash(record);

    EXPECT_EQ(config::crash_folder, first);
    EXPECT_EQ(files_in(root), (std::set<std::string>{"abc0001"}));
    EXPECT_FALSE(fs::exists(fs::path(first) / "session_id"));
}

TEST_F(handle_crash_test, each_process_record_fills_its_own_next_folder)
{
    // abc0007 exists, so the first record gets abc0008.
    fs::create_directories(root / "abc0007");
    handle_crash(record);
    crash_record later_run;
    // The first call left crash_folder pointing at abc0008, so it is set back to the root before
    // the second record's call.
    config::crash_folder = root.string();
    handle_crash(later_run);
    EXPECT_EQ(files_in(root), (std::set<std::string>{"abc0007", "abc0008", "abc0009"}));
}

TEST_F(handle_crash_test, session_without_crash_reporting_makes_no_folder_and_stays_open)
{
    const auto shared_memory = manager::instance();
    config::session_id = "5f2c0a";

    handle_crash(record);
    // Neither call makes a folder or changes the setting, and the record stays open.
    handle_crash(record);

    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(config::crash_folder, root.string());
    EXPECT_FALSE(record.folder_filled);
    // No helper runs, so the block is left as it is.
    EXPECT_FALSE(shared_memory->is_inactive());

    // The same record still fills a folder once crash reporting is turned on.
    config::set(config::enable_crash_reporter, true);
    handle_crash(record);
    EXPECT_TRUE(fs::exists(root / "abc0001" / "session_id"));
}

TEST_F(handle_crash_test, file_system_failure_stays_inside_and_leaves_the_record_open)
{
    // A file at the root makes the folder listing fail. handle_crash catches the error and leaves
    // the record open, so the retry after removing the file succeeds.
    write_bytes(root, "a file where the crash folders should be");

    EXPECT_NO_THROW(handle_crash(record));
    EXPECT_FALSE(record.folder_filled);

    fs::remove(root);
    handle_crash(record);
    EXPECT_TRUE(record.folder_filled);
    EXPECT_TRUE(fs::exists(root / "abc0001" / "session_id"));
}

TEST_F(handle_crash_test, folder_that_cannot_be_made_keeps_the_root_setting)
{
    const auto blocker = temp.path() / "blocker";
    // A file in place of the root's parent means the folder cannot be made, and the setting keeps
    // the root it was given.
    write_bytes(blocker, "a file in the way");
    const auto blocked_root = (blocker / "crashes").string();
    config::crash_folder = blocked_root;

    EXPECT_NO_THROW(handle_crash(record));
    EXPECT_EQ(config::crash_folder, blocked_root);
    EXPECT_FALSE(record.folder_filled);

    fs::remove(blocker);
    handle_crash(record);
    // Once the blocker is gone, the retry joins abc0001 to the same root.
    EXPECT_EQ(config::crash_folder, blocked_root + "/abc0001");
    EXPECT_TRUE(fs::exists(blocker / "crashes" / "abc0001" / "session_id"));
}

TEST_F(handle_crash_test, empty_crash_folder_setting_uses_the_current_directory)
{
    config::crash_folder.clear();
    const auto previous = fs::current_path();
    fs::current_path(temp.path());
    handle_crash(record);
    fs::current_path(previous);

    // The current directory is given back with its links resolved, hence the canonical temp path.
    const auto folder = fs::canonical(temp.path()) / "abc0001";
    EXPECT_EQ(fs::path(config::crash_folder), folder);
    EXPECT_TRUE(fs::exists(folder / "session_id"));
}

TEST_F(handle_crash_test, missing_game_log_gives_no_copy_and_no_link)
{
    fs::remove(game_log);
    handle_crash(record);
    // Without a game log there is no copy, and no other file carries the link.
    // additional_info.json is absent because no manager exists.
    EXPECT_EQ(files_in(root / "abc0001"), (std::set<std::string>{"DxDiagOutput.txt", "session_id"}));
}

} // namespace
} // namespace corvanta::crash_handler
