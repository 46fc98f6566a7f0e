// handle_crash against a running stub helper that answers at once, late, never, or dies without answering.
#include "capture/crash_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "tests/capture/stub_helper_fixture.h"
#include "tests/crash/crash_settings.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::crash_handler {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// The fixture runs handle_crash while a stub helper started by start_helper is running. It
// inspects the shared block through block() and reads what the stub wrote through records_of.
class crash_with_helper : public testing_support::stub_helper_test {
protected:
    testing::temp_folder temp;
    fs::path root = temp.path() / "crashes";
    fs::path game_log = temp.path() / "game.log";
    // Held by pointer so the settings can be made in SetUp after the base fixture, and destroyed
    // in TearDown before it.
    std::unique_ptr<testing_support::crash_settings> settings;
    crash_record record;

    void SetUp() override
    {
        // The stub's variables are cleared first, so each test starts from the stub's default
        // behaviour and sets only what it needs.
        testing::unset_environment("CORVANTA_STUB_ON_CRASH");
        testing::unset_environment("CORVANTA_STUB_DONE_DELAY_MS");
        stub_helper_test::SetUp();
        settings = std::make_unique<testing_support::crash_settings>(root.string(), game_log.string());
        // The tests expect this text in the folder's game.log, with the crash URL appended.
        write_bytes(game_log, "frame 1\nframe 2\n");
    }

    void TearDown() override
    {
        settings.reset();
        stub_helper_test::TearDown();
        testing::unset_environment("CORVANTA_STUB_ON_CRASH");
        testing::unset_environment("CORVANTA_STUB_DONE_DELAY_MS");
    }

    double timed_crash()
    {
        const auto start = std::chrono::steady_clock::now();
        handle_crash(record);
        // steady_clock does not jump when the wall clock is changed, so the measured duration
        // stays valid.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The store-video byte and the folder the stub read when it saw the crash signal.
    std::vector<std::string> crash_seen_by_stub() const
    {
        const auto seen = records_of(".crash");
        // Empty when the stub never saw the crash signal.
        return seen.empty() ? std::vector<std::string>{} : seen.front();
    }

    void expect_log_copy_with_link() const
    {
        EXPECT_EQ(read_bytes(root / "abc0001" / "game.log"),
                  "frame 1\nframe 2\nCrash URL : https://backend.test/admin/crashes/abc");
    }
};

TEST_F(crash_with_helper, helper_gets_video_byte_then_folder_then_signal_and_answers_at_once)
{
    const auto ini = temp.path() / "corvanta.ini";
    // The ini uses CRLF line endings and sets store_video to 0; the handler reads it at crash
    // time, as the expectations below show.
    write_bytes(ini, "[recorder]\r\nstore_video = 0\r\n");
    config::config_path = ini.string();
    start_helper();

    const double seconds = timed_crash();

    // Under 5 s means the handler ended on the answer and did not wait out its budget.
    EXPECT_LT(seconds, 5.0);
    // The stub saw "0" first, then the folder the handler created, joined with a forward slash.
    EXPECT_EQ(crash_seen_by_stub(), (std::vector<std::string>{"0", root.string() + "/abc0001"}));
    EXPECT_FALSE(config::get(config::store_crash_video));
    EXPECT_EQ(block().crash_signalled, 1);
    EXPECT_EQ(block().helper_done, 1);
    expect_log_copy_with_link();
    // No shared_memory updates were made, yet additional_info.json is written as an empty object.
    EXPECT_EQ(read_bytes(root / "abc0001" / "additional_info.json"), "{}");
    // The stub leaves right after setting the byte; the answer still counted.
    ASSERT_TRUE(wait_for_helper_end());
    EXPECT_EQ(records_of(".exit").at(0).at(0), "crash");
}

TEST_F(crash_with_helper, helper_answering_late_is_waited_for)
{
    // The stub answers 2000 ms after the signal. A wait of at least 1.9 s shows the handler waited
    // for it, and under 10 s shows it stopped on the answer.
    testing::set_environment("CORVANTA_STUB_DONE_DELAY_MS", "2000");
    start_helper();

    const double seconds = timed_crash();

    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 10.0);
    // Without an ini, the stub sees "1".
    EXPECT_EQ(crash_seen_by_stub().at(0), "1");
    expect_log_copy_with_link();
}

TEST_F(crash_with_helper, helper_dying_without_an_answer_ends_the_wait_early)
{
    // The stub ends without setting the done byte, and the handler stops waiting once it sees the
    // helper gone.
    testing::set_environment("CORVANTA_STUB_ON_CRASH", "die");
    testing::set_environment("CORVANTA_STUB_DONE_DELAY_MS", "300");
    start_helper();

    const double seconds = timed_crash();

    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(block().helper_done, 0);
    // The stub's exit record shows that it left through its "die" path.
    EXPECT_EQ(records_of(".exit").at(0).at(0), "crash_without_done");
    expect_log_copy_with_link();
}

TEST_F(crash_with_helper, helper_never_answering_is_given_about_thirteen_seconds)
{
    // The stub stays alive and never answers, so only the handler's own budget ends the wait.
    testing::set_environment("CORVANTA_STUB_ON_CRASH", "never");
    start_helper();

    const double seconds = timed_crash();

    EXPECT_GE(seconds, 12.5);
    EXPECT_LT(seconds, 16.0);
    // The handler gives up without ending the helper.
    EXPECT_TRUE(shared_memory->is_helper_alive());
    // The game's log is kept even though the helper saved nothing.
    expect_log_copy_with_link();
    EXPECT_TRUE(record.folder_filled);
}

// The game gives its paths in the ANSI code page; the helper reads the block's folder as UTF-8.
TEST_F(crash_with_helper, helper_gets_a_root_given_in_the_ansi_code_page_as_utf8)
{
    const auto temp_text = temp.path().u8string();
    const std::string temp_utf8(temp_text.begin(), temp_text.end());
    // The root's last component is the byte 0xE9, which is é in the ANSI code page this test
    // assumes.
    config::crash_folder = temp_utf8 + "/Jos\xE9";
    start_helper();

    handle_crash(record);

    // The stub reads the root with é as its UTF-8 bytes C3 A9, so the handler converts the folder
    // before writing it into the block.
    EXPECT_EQ(crash_seen_by_stub(), (std::vector<std::string>{"1", temp_utf8 + "/Jos\xC3\xA9/abc0001"}));
    // The folder on disk is named with é, so the root was read in the ANSI code page and not as
    // UTF-8.
    EXPECT_TRUE(fs::exists(temp.path() / fs::path(u8"Jos\u00E9") / "abc0001" / "session_id"));
    EXPECT_TRUE(record.folder_filled);
}

TEST_F(crash_with_helper, folder_too_long_for_the_block_is_not_signalled)
{
    // A 200-character component makes the folder path longer than the block's crash_folder field
    // holds.
    root = temp.path() / std::string(200, 'r');
    config::crash_folder = root.string();
    start_helper();

    const double seconds = timed_crash();

    EXPECT_LT(seconds, 5.0);
    // Nothing was signalled and the field stays empty, so the stub never learned of the crash. The
    // local files are still written and there is no wait.
    EXPECT_EQ(block().crash_signalled, 0);
    EXPECT_EQ(block().crash_folder[0], '\0');
    EXPECT_TRUE(crash_seen_by_stub().empty());
    expect_log_copy_with_link();
    EXPECT_TRUE(fs::exists(root / "abc0001" / "session_id"));
    EXPECT_TRUE(record.folder_filled);
}

TEST_F(crash_with_helper, session_without_crash_reporting_only_suspends_the_block)
{
    // A session is set while crash reporting stays off, as crash_settings leaves it.
    config::session_id = "5f2c0a";
    start_helper();

    handle_crash(record);

    // The handler only clears the block's active flag, and the stub then leaves with "inactive".
    // No folder is made and the record stays open.
    EXPECT_EQ(block().active, 0);
    EXPECT_EQ(block().crash_signalled, 0);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_FALSE(record.folder_filled);
    ASSERT_TRUE(wait_for_helper_end());
    EXPECT_EQ(records_of(".exit").at(0).at(0), "inactive");

    // A second call still makes nothing, because the record was never marked filled.
    handle_crash(record);
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
} // namespace corvanta::crash_handler
