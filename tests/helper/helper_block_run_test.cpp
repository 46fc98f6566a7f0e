// The real helper against a real block and a real game process: stop request, active flag, the game's
// exit, and the crash hand-over with the null renderer.
#include "helper_fixture.h"

#include "capture/helper_shared_block.h"
#include "core/utilities.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace corvanta::helper_testing {
namespace {

using namespace std::chrono_literals;
using shared_mem::load_acquire;
using shared_mem::store_release;

// Each test gets its own scratch folder and its own block. The block is named with a fresh GUID,
// created and mapped in SetUp, and marked active before any helper starts.
class helper_block_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::shared_memory_status status;
        mapping = platform::shared_memory_mapping::create_exclusive(block_name, sizeof(shared_mem::helper_shared_block),
                                                                    status);
        // A fatal assertion in SetUp ends SetUp, and gtest then skips the test body. So no test
        // runs against a missing mapping.
        ASSERT_TRUE(mapping) << status.system_code;
        view = platform::shared_memory_view::map(mapping, sizeof(shared_mem::helper_shared_block), status);
        ASSERT_TRUE(view);
        block = static_cast<shared_mem::helper_shared_block*>(view.data());
        // The block starts active; an_inactive_block_ends_the_loop shows that clearing this field
        // makes the helper leave its loop.
        store_release(block->active, 1);
    }

    // The mode word is the parent's only argument. The parent is not used until it prints "ready",
    // and a timeout is recorded without aborting the test. Its output files use the tag "parent",
    // so they do not collide with the helper's.
    std::unique_ptr<child_process> start_parent(const std::string& mode)
    {
        auto parent = std::make_unique<child_process>(parent_program, std::vector<std::string>{mode},
                                                      std::map<std::string, std::string>{}, scratch.path(), "parent");
        EXPECT_TRUE(parent->wait_for_output("ready", 10s));
        return parent;
    }

    // The values 30, 10 and 2 reappear in the expected log as "FPS : 30", "KPS : 10" and "Video
    // length : 2 s". The user profile variable points at the scratch folder, so the helper's log
    // lands where profile_log() looks.
    std::unique_ptr<child_process> start_helper(std::uint32_t parent_pid, const std::string& renderer = "null")
    {
        const std::vector<std::string> arguments{"-p", std::to_string(parent_pid), "-f", "30", "-k", "10", "-l",
                                                 "2", "-n", block_name, "-r", renderer};
        return std::make_unique<child_process>(helper_program, arguments,
                                               std::map<std::string, std::string>{{user_profile_variable, scratch.path().string()}},
                                               scratch.path(), "helper");
    }

    // The null renderer marks each tick in the block.
    bool helper_is_ticking()
    {
        // Both counters read 1 once the helper has ticked. Tests that start several helpers in one
        // fixture reset frames_held to 0 first, so an earlier helper's mark cannot satisfy this
        // wait.
        return eventually(
            [&] { return load_acquire(block->frames_held) == 1 && load_acquire(block->key_ring_index) == 1; }, 10s);
    }

    void set_crash_folder(const std::string& folder)
    {
        // Strictly less than the field size, so there is room for the terminator that the copy
        // below includes. An empty string writes only the NUL.
        ASSERT_LT(folder.size(), sizeof(block->crash_folder));
        std::memcpy(block->crash_folder, folder.c_str(), folder.size() + 1);
    }

    std::filesystem::path profile_log() const { return scratch.path() / ".corvanta" / "corvanta_helper.log"; }
    std::vector<std::string> profile_messages() const { return messages_of(read_file(profile_log())); }

    temp_folder scratch;
    // Members are set up in declaration order, and scratch comes first, so crash_folder below can
    // already use scratch.path(). The folder itself is not created here; tests that need it create
    // it themselves.
    std::string block_name = "corvanta_shared_mem_" + make_guid_string(false);
    platform::shared_memory_mapping mapping;
    platform::shared_memory_view view;
    shared_mem::helper_shared_block* block = nullptr;
    std::filesystem::path crash_folder = scratch.path() / "crashes" / "0f3c9a0001";
};

TEST_F(helper_block_run, a_stop_request_left_from_before_is_cleared_and_a_new_one_ends_the_helper)
{
    // A stop request is left in the block before the helper starts. The helper must clear it
    // rather than stop at once, so it reaches the ticking state and the field then reads 0.
    store_release(block->stop_request, 1);
    auto parent = start_parent("channel");
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
    ASSERT_TRUE(helper_is_ticking()) << helper->standard_output();
    EXPECT_EQ(load_acquire(block->stop_request), 0);

    // A new request after the reset ends the loop. The expected log ends with "terminated by
    // request" followed by the clean-up line.
    store_release(block->stop_request, 1);
    ASSERT_EQ(helper->wait(10s), 0);
    EXPECT_EQ(helper->standard_error(), "") << "a loop result of 0 prints nothing";
    const std::vector<std::string> expected{
        "Successfully created the log file...",
        "Log enabled",
        "Application Started",
        "SDK process ID : " + std::to_string(parent->pid()),
        "FPS : 30",
        "KPS : 10",
        "Video length : 2 s",
        "Created target folder",
        "Config File: " + (helper_program.parent_path() / "corvanta_helper.ini").string(),
        "[Shared Mem] Initialize shared_memory_context",
        "Starting Main Loop",
        "Helper process terminated by request",
        "Application Terminated",
        "[Shared Mem] Cleaning up shared_memory_context",
    };
    EXPECT_EQ(profile_messages(), expected);
    // Only the helper has ended; the game process it watches keeps running.
    EXPECT_TRUE(parent->running()) << "the game is left alone";
}

TEST_F(helper_block_run, an_inactive_block_ends_the_loop)
{
    auto parent = start_parent("channel");
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
    ASSERT_TRUE(helper_is_ticking());
    // Clearing active while the helper ticks leads to a clean exit with code 0. helper_done stays
    // 0 because no crash was handed over.
    store_release(block->active, 0);
    ASSERT_EQ(helper->wait(10s), 0);
    const auto messages = profile_messages();
    EXPECT_EQ(messages_between(messages, "Starting Main Loop", "Application Terminated"),
              (std::vector<std::string>{"Starting Main Loop", "Exiting main loop, Shared Memory is disabled",
                                        "Application Terminated"}));
    EXPECT_EQ(load_acquire(block->helper_done), 0);
}

TEST_F(helper_block_run, a_crash_signalled_by_the_library_hands_over_subtitle_video_and_log)
{
    auto parent = start_parent("channel");
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
    ASSERT_TRUE(helper_is_ticking());

    // The folder and the store-video byte are written before crash_signalled is stored, so they
    // are already in the block when the helper acts on the signal.
    set_crash_folder(crash_folder.string());
    store_release(block->store_crash_video, 1);
    store_release(block->crash_signalled, 1);
    // The done byte is awaited before the exit, because the library side relies on that byte and
    // not on the process ending.
    ASSERT_TRUE(eventually([&] { return load_acquire(block->helper_done) == 1; }, 10s));
    ASSERT_EQ(helper->wait(10s), 0);
    EXPECT_TRUE(parent->running()) << "the helper saves while the game still runs";

    // With the null renderer, the subtitle and video files each hold only "\r\n".
    EXPECT_EQ(read_file(crash_folder / "CrashVideo.vtt"), "\r\n");
    EXPECT_EQ(read_file(crash_folder / "CrashVideo.h264"), "\r\n");

    // The profile log stops where the copy was taken; later lines go only to the copy.
    const auto profile = profile_messages();
    const auto copy = messages_of(read_file(crash_folder / "corvanta_helper.log"));
    ASSERT_FALSE(profile.empty());
    // The profile log's last line is "Saving Logs...", where the copy was taken. The copy starts
    // with the same lines and continues past them, as the next two checks confirm.
    EXPECT_EQ(profile.back(), "Saving Logs...");
    ASSERT_GT(copy.size(), profile.size());
    EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.begin() + static_cast<long>(profile.size())), profile);
    // The game is still running, yet the line carries code 259. The folder was never created in
    // this test, so the helper reports it missing and creates it.
    EXPECT_EQ(messages_between(copy, "Process Exit Abruptly [Exit Code = 259]", "[Shared Mem] Cleaning up shared_memory_context"),
              (std::vector<std::string>{"Process Exit Abruptly [Exit Code = 259]", "Missing crash directory, creating...",
                                        "Crash directory created.", "Saving Logs...", "Saving Logs...DONE!",
                                        "Application Terminated", "[Shared Mem] Cleaning up shared_memory_context"}));
}

// The library passes the crash folder as UTF-8, whatever the system's code page.
TEST_F(helper_block_run, a_crash_folder_named_with_letters_outside_ascii_receives_the_output)
{
    // The path is built from a u8 literal, and u8string() below yields its UTF-8 bytes. Copying
    // them one by one into a std::string puts those bytes in the block unchanged.
    const auto folder = scratch.path() / "crashes" / std::filesystem::path(u8"Jos\u00e9 \u30b2\u30fc\u30e0 0001");
    auto parent = start_parent("channel");
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
    ASSERT_TRUE(helper_is_ticking());

    const auto text = folder.u8string();
    set_crash_folder(std::string(text.begin(), text.end()));
    store_release(block->store_crash_video, 1);
    store_release(block->crash_signalled, 1);
    ASSERT_TRUE(eventually([&] { return load_acquire(block->helper_done) == 1; }, 10s));
    ASSERT_EQ(helper->wait(10s), 0);
    EXPECT_EQ(read_file(folder / "CrashVideo.vtt"), "\r\n");
    EXPECT_EQ(read_file(folder / "CrashVideo.h264"), "\r\n");
    EXPECT_FALSE(read_file(folder / "corvanta_helper.log").empty());
}

TEST_F(helper_block_run, without_the_store_video_byte_only_the_log_is_copied)
{
    // The folder exists beforehand, so the helper takes its "already exist" branch. No store-video
    // byte is written in this test.
    std::filesystem::create_directories(crash_folder);
    auto parent = start_parent("channel");
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
    ASSERT_TRUE(helper_is_ticking());

    set_crash_folder(crash_folder.string());
    store_release(block->crash_signalled, 1);
    // The exit alone is awaited; the done byte must already be 1 by then.
    ASSERT_EQ(helper->wait(10s), 0);
    EXPECT_EQ(load_acquire(block->helper_done), 1);
    EXPECT_FALSE(std::filesystem::exists(crash_folder / "CrashVideo.vtt"));
    EXPECT_FALSE(std::filesystem::exists(crash_folder / "CrashVideo.h264"));
    const auto copy = messages_of(read_file(crash_folder / "corvanta_helper.log"));
    EXPECT_EQ(messages_between(copy, "Crash directory already exist", "Saving Logs...DONE!"),
              (std::vector<std::string>{"Crash directory already exist", "Saving Logs...", "Saving Logs...DONE!"}));
}

TEST_F(helper_block_run, the_game_exiting_with_0_ends_the_helper_without_output)
{
    // Both parent modes run in one fixture, and so against one block. Each pass removes the crash
    // folder, so its absence afterwards shows that nothing was saved, and it clears frames_held
    // for the ticking check.
    for (const std::string mode : {"library", "channel"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(crash_folder);
        store_release(block->frames_held, 0);
        set_crash_folder(crash_folder.string());
        auto parent = start_parent(mode);
        auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
        ASSERT_TRUE(helper_is_ticking());

        parent->send_line("exit 0");
        // The parent must end with 0 first; the helper then notices the exit on its own and also
        // ends with 0.
        ASSERT_EQ(parent->wait(10s), 0);
        ASSERT_EQ(helper->wait(10s), 0);
        EXPECT_EQ(messages_between(profile_messages(), "Process Exit Gracefully... [Exit Code 0]", "Application Terminated"),
                  (std::vector<std::string>{"Process Exit Gracefully... [Exit Code 0]", "Application Terminated"}));
        EXPECT_FALSE(std::filesystem::exists(crash_folder));
        EXPECT_EQ(load_acquire(block->helper_done), 0);
    }
}

TEST_F(helper_block_run, the_game_ending_badly_is_a_crash)
{
    // mode is the parent's argument, order is the line sent to its standard input, and code_text
    // is the code the helper is expected to print in its log.
    struct ending {
        std::string mode;
        std::string order;
        std::string code_text;
    };
    const std::vector<ending> endings{
        {"channel", "exit 3", "3"},
        {"library", "exit 2", "2"},
        // Windows' "still active" value is a real exit code here, never a reason to keep waiting.
        {"channel", "exit 259", "259"},
#if defined(_WIN32)
        // Windows reports the code of every ending: test_parent kills itself with 3.
        {"channel", "kill", "3"},
        {"none", "quick_exit 5", "5"},
#else
        {"channel", "kill", "unknown"},
        // Gone without its exit handlers, or never published: no code is no clean exit.
        {"channel", "quick_exit 0", "unknown"},
        {"none", "exit 0", "unknown"},
#endif
    };
    for (const auto& entry : endings) {
        SCOPED_TRACE(entry.mode + " " + entry.order);
        std::filesystem::remove_all(crash_folder);
        store_release(block->frames_held, 0);
        // Each ending is a crash that sets helper_done. It is cleared so the check below sees this
        // pass's value.
        store_release(block->helper_done, 0);
        set_crash_folder(crash_folder.string());
        auto parent = start_parent(entry.mode);
        auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
        ASSERT_TRUE(helper_is_ticking());

        parent->send_line(entry.order);
        // The parent's exit code is not checked, only that it ended. A killed parent has no code
        // to compare.
        ASSERT_TRUE(parent->wait(10s).has_value());
        ASSERT_EQ(helper->wait(10s), 0);
        const auto copy = messages_of(read_file(crash_folder / "corvanta_helper.log"));
        // Exactly one abrupt-exit line and one finished save per ending, in the copy taken into
        // the crash folder.
        EXPECT_EQ(std::count(copy.begin(), copy.end(), "Process Exit Abruptly [Exit Code = " + entry.code_text + "]"), 1);
        EXPECT_EQ(std::count(copy.begin(), copy.end(), "Saving Logs...DONE!"), 1);
        EXPECT_EQ(load_acquire(block->helper_done), 1);
    }
}

TEST_F(helper_block_run, without_a_crash_folder_nothing_is_written_anywhere)
{
    // The string fills the whole field, so copying it leaves no NUL in the block. set_crash_folder
    // cannot write such a value because it asserts room for one.
    const std::string unterminated(sizeof(block->crash_folder), 'x');
    // The state of a root-level log is taken before the runs. The final check then asks only that
    // the runs did not change it.
    const bool root_log_was_there = std::filesystem::exists("/corvanta_helper.log");
    for (const bool full_field : {false, true}) {
        SCOPED_TRACE(full_field ? "field without its NUL" : "empty field");
        if (full_field) {
            std::memcpy(block->crash_folder, unterminated.data(), unterminated.size());
        } else {
            set_crash_folder("");
        }
        store_release(block->frames_held, 0);
        store_release(block->helper_done, 0);
        // The video byte is set so that the helper would write output if it had taken a folder
        // from the field.
        store_release(block->store_crash_video, 1);
        auto parent = start_parent("channel");
        auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
        ASSERT_TRUE(helper_is_ticking());

        // Exit code 3 makes this a crash. The done byte must still be set, although nothing can be
        // saved.
        parent->send_line("exit 3");
        ASSERT_EQ(helper->wait(10s), 0);
        const auto messages = profile_messages();
        EXPECT_EQ(messages_between(messages, "Process Exit Abruptly [Exit Code = 3]", "Application Terminated"),
                  (std::vector<std::string>{"Process Exit Abruptly [Exit Code = 3]",
                                            "No crash directory in Shared Memory, crash output not saved",
                                            "Application Terminated"}));
        EXPECT_EQ(load_acquire(block->helper_done), 1) << "the library may be waiting for it";
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "corvanta_helper.log"));
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "CrashVideo.h264"));
        // A relative path, looked up from the test process's current folder.
        EXPECT_FALSE(std::filesystem::exists(unterminated));
        EXPECT_EQ(std::filesystem::exists("/corvanta_helper.log"), root_log_was_there);
    }
}

TEST_F(helper_block_run, a_crash_folder_that_cannot_be_written_keeps_the_log_and_sets_the_done_byte)
{
    const std::filesystem::path blocker = scratch.path() / "blocker";
    std::ofstream(blocker) << "not a folder";
#if !defined(_WIN32)
    // libstdc++ of mingw-w64 makes no links: the Windows run has the two file cases only.
    const std::filesystem::path loop = scratch.path() / "loop";
    // A link named loop that points at itself, so any path below it fails to resolve.
    std::filesystem::create_symlink(loop, loop);
#endif
    struct unwritable {
        std::string label;
        std::filesystem::path folder;
        std::string reason;
        std::vector<std::string> folder_lines;
    };
    const std::string not_a_folder = "Not a directory";
#if !defined(_WIN32)
    const std::string loop_reason = "Too many levels of symbolic links";
#endif
    // With a file on the way, creating the folder fails. With a file in its place, the existence
    // check passes, so the helper logs "already exist" and attempts no creation.
    const std::vector<unwritable> cases{
        {"a file on the way", blocker / "crash", not_a_folder,
         {"Missing crash directory, creating...", "Failed to create crash directory"}},
        {"a file in its place", blocker, not_a_folder, {"Crash directory already exist"}},
#if !defined(_WIN32)
        {"a path that cannot be looked up", loop / "crash", loop_reason,
         {"Failed to check crash directory, reason: " + loop_reason}},
#endif
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        store_release(block->frames_held, 0);
        store_release(block->helper_done, 0);
        // The previous pass left crash_signalled at 1. It is cleared before the new helper starts
        // so that helper does not see a crash at once.
        store_release(block->crash_signalled, 0);
        store_release(block->store_crash_video, 1);
        set_crash_folder(entry.folder.string());
        auto parent = start_parent("channel");
        auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()));
        ASSERT_TRUE(helper_is_ticking());

        store_release(block->crash_signalled, 1);
        ASSERT_EQ(helper->wait(10s), 0);
        EXPECT_EQ(load_acquire(block->helper_done), 1) << "the library is waiting for it";
        // No save, copy or creation attempt overwrote the blocking file.
        EXPECT_EQ(read_file(blocker), "not a folder");

        // Windows tells a file opened below a file as a missing path; only making the folder says why.
#if defined(_WIN32)
        const std::string open_reason = "No such file or directory";
#else
        const std::string open_reason = entry.reason;
#endif
        // Failed saves stop neither the log copy nor the done byte, and the reasons stay in the profile's log.
        std::vector<std::string> expected{"Process Exit Abruptly [Exit Code = 259]"};
        expected.insert(expected.end(), entry.folder_lines.begin(), entry.folder_lines.end());
        expected.insert(expected.end(), {"Failed saving subtitle. Error generic:" + open_reason,
                                         "Failed saving video. Error generic:" + open_reason, "Saving Logs...",
                                         "Failure on create directory, reason: " + entry.reason,
                                         "Failure on copy file, reason: " + open_reason, "Failed to reopen log file.",
                                         "Saving Logs...FAILED!", "Application Terminated"});
        // The slice runs from the first expected line to the last, so the log must hold exactly
        // these lines between them.
        EXPECT_EQ(messages_between(profile_messages(), expected.front(), expected.back()), expected);
    }
}

TEST_F(helper_block_run, a_direct3d_renderer_without_a_shared_texture_fails_the_set_up)
{
    auto parent = start_parent("channel");
    // The dx11 renderer gets a block but no shared texture, so its set-up fails and the helper
    // exits with 0 without ticking. frames_held therefore stays 0.
    auto helper = start_helper(static_cast<std::uint32_t>(parent->pid()), "dx11");
    ASSERT_EQ(helper->wait(10s), 0);
    EXPECT_NE(helper->standard_error().find("Application Exit"), std::string::npos);
    const auto messages = profile_messages();
    EXPECT_EQ(messages_between(messages, "[Shared Mem] Initialize shared_memory_context", "Application Terminated"),
              (std::vector<std::string>{"[Shared Mem] Initialize shared_memory_context",
                                        "Failed to init renderer context. Errordx11_renderer:FAILED_TO_OPEN_SHARED_RESOURCE",
                                        "Application Terminated"}));
    EXPECT_EQ(load_acquire(block->frames_held), 0);
}

TEST_F(helper_block_run, a_game_that_cannot_be_opened_ends_the_set_up)
{
    // ended_game_id gives the id of a process that has already ended, along with the error text
    // the open is expected to report.
    const auto gone = ended_game_id(scratch.path());
    auto helper = start_helper(gone.id);
    ASSERT_EQ(helper->wait(10s), 0);
    const auto messages = profile_messages();
    ASSERT_GE(messages.size(), 3u);
    // The failure is third from the end because two closing lines follow it.
    EXPECT_EQ(messages[messages.size() - 3], "Failed to open parent process, err code: " + gone.code_text + "; exiting...");
}

} // namespace
} // namespace corvanta::helper_testing
