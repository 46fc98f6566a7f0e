// The real program's command line: help text, exit codes, and the log of a run without a block.
#include "helper_fixture.h"
#include "testing/fixtures/environment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvanta::helper_testing {
namespace {

using namespace std::chrono_literals;

struct finished_run {
    // -1 is what run_to_end reports when the helper did not end in time.
    int exit_code = -1;
    std::string output;
    std::string error;
};

finished_run run_to_end(const std::vector<std::string>& arguments, const temp_folder& home,
                        const std::filesystem::path& working_folder = {},
                        std::map<std::string, std::string> environment = {})
{
    // emplace leaves an entry that is already there, so a caller can pass its own value for the
    // user profile variable.
    environment.emplace(user_profile_variable, home.path().string());
    child_process helper(helper_program, arguments, environment, home.path(), "helper", working_folder);
    const auto status = helper.wait(20s);
    EXPECT_TRUE(status.has_value()) << "the helper did not end";
    // On a timeout the failure is recorded and the run goes on with exit code -1 and whatever
    // output was written.
    return {status.value_or(-1), helper.standard_output(), helper.standard_error()};
}

std::vector<std::string> run_arguments(const std::string& pid, const std::string& renderer)
{
    // No test creates a block under this name, so the helper finds none. Index 3 holds the FPS
    // value, which a_second_run_replaces_the_previous_log changes.
    return {"-p", pid, "-f", "5", "-k", "10", "-l", "3", "-n", "corvanta_shared_mem_none", "-r", renderer};
}

TEST(helper_command_line, help_lists_every_option_and_exits_with_0)
{
    temp_folder home;
    const auto run = run_to_end({"-h"}, home);
    EXPECT_EQ(run.exit_code, 0);
    const auto lines = console_lines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Corvanta Helper v.1.0.0");
    const std::vector<std::string> option_lines{
        "  -h,--help                   Print this help message and exit",
        "  -p,--pid UINT REQUIRED      Parent Process ID",
        "  -f,--fps UINT REQUIRED      Crash video FPS",
        "  -k,--kps UINT REQUIRED      Keystroke recording per second",
        "  -l,--videolen UINT REQUIRED The length of crash video",
        "  -n,--name TEXT REQUIRED     The filename of the shared memory",
        "  -r,--rendering-api TEXT REQUIRED",
        "                              The Rendering API. e.g dx11, dx12",
        "  --video-resolution TEXT in {1080p,480p,720p}=1080p",
        "                              The resolution of crash video",
        "  --no-multithread-encoding   Disable multi thread saving video encoding",
    };
    // The option lines must appear together, in order, somewhere after the banner.
    const auto first_option = std::find(lines.begin(), lines.end(), option_lines.front());
    ASSERT_NE(first_option, lines.end()) << run.output;
    // The end of the slice is clipped with std::min, so a short output gives a shorter slice
    // instead of an iterator past the end.
    EXPECT_EQ(std::vector<std::string>(first_option, std::min(first_option + option_lines.size(), lines.end())),
              option_lines);
    // Help must exit before the helper creates its log folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".corvanta"));
}

TEST(helper_command_line, parse_errors_exit_with_the_parser_code_and_run_nothing)
{
    struct parse_case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string message;
    };
    // The list is taken by value, so each case gets its own copy and `valid` stays unchanged.
    auto with = [](std::vector<std::string> arguments, std::initializer_list<std::string> extra) {
        arguments.insert(arguments.end(), extra);
        return arguments;
    };
    const auto valid = run_arguments("1", "null");
    // 106 is expected for a missing required option, 104 for a value that cannot be converted, and
    // 109 for a surplus argument. "1080P" fails where "1080p" is allowed, so the resolution check
    // is case-sensitive. An FPS of 70000 fails to parse here, whereas 65535 parses and is only
    // refused later by the limits test.
    const std::vector<parse_case> cases{
        {{}, 106, "--pid is required"},
        {{"-p", "1", "-f", "5", "-k", "10", "-l", "3", "-n", "x"}, 106, "--rendering-api is required"},
        {with(valid, {"--video-resolution", "360p"}), 104, "Could not convert: --video-resolution = 360p"},
        {with(valid, {"--video-resolution", "1080P"}), 104, "--video-resolution"},
        {{"-p", "1", "-f", "70000", "-k", "10", "-l", "3", "-n", "x", "-r", "null"}, 104, "--fps = 70000"},
        {{"-p", "-1", "-f", "5", "-k", "10", "-l", "3", "-n", "x", "-r", "null"}, 104, "--pid = -1"},
        {{"-p", "1", "-f", "five", "-k", "10", "-l", "3", "-n", "x", "-r", "null"}, 104, "--fps = five"},
        {with(valid, {"surplus"}), 109, "surplus"},
    };
    for (const auto& entry : cases) {
        temp_folder home;
        const auto run = run_to_end(entry.arguments, home);
        EXPECT_EQ(run.exit_code, entry.exit_code) << entry.message;
        EXPECT_NE(run.error.find(entry.message), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("Run with --help for more information."), std::string::npos);
        // The missing log folder shows that parsing failed before run() began.
        EXPECT_FALSE(std::filesystem::exists(home.path() / ".corvanta")) << "run() must not start: " << entry.message;
    }
}

TEST(helper_command_line, a_run_without_a_block_logs_its_start_and_still_exits_with_0)
{
    temp_folder home;
    // The test process's own pid is a parent that exists for the whole run.
    const std::string game = std::to_string(testing::current_process_id());
    const auto run = run_to_end(run_arguments(game, "null"), home);
    EXPECT_EQ(run.exit_code, 0);
    // With no block the main loop stops at once, yet the exit code is 0 and standard error carries
    // two fixed lines.
    EXPECT_EQ(run.error, "Application Exit" + console_line_end + "Run with --help for more information." + console_line_end);

    const std::string log = read_file(home.path() / ".corvanta" / "corvanta_helper.log");
    // These are fifteen lines, the count that a_second_run_replaces_the_previous_log expects from
    // one run.
    const std::vector<std::string> expected{
        "[CorvantaHelper] [info] Successfully created the log file...",
        "[CorvantaHelper] [info] Log enabled",
        "[CorvantaHelper] [info] Application Started",
        "[CorvantaHelper] [info] SDK process ID : " + game,
        "[CorvantaHelper] [info] FPS : 5",
        "[CorvantaHelper] [info] KPS : 10",
        "[CorvantaHelper] [info] Video length : 3 s",
        "[CorvantaHelper] [info] Created target folder",
        "[CorvantaHelper] [info] Config File: " + (helper_program.parent_path() / "corvanta_helper.ini").string(),
        "[CorvantaHelper] [info] [Shared Mem] Initialize shared_memory_context",
        "[CorvantaHelper] [error] [Shared Mem] Failed to open shared memory",
        "[CorvantaHelper] [info] Starting Main Loop",
        "[CorvantaHelper] [error] Cannot continue main loop, Shared Memory is not ready",
        "[CorvantaHelper] [info] Application Terminated",
        "[CorvantaHelper] [info] [Shared Mem] Cleaning up shared_memory_context",
    };
    EXPECT_EQ(text_file_lines(log), expected);
    EXPECT_EQ(console_lines(run.output), expected) << "the console receives the same lines";
}

TEST(helper_command_line, set_up_failures_end_the_run_with_0_and_say_why)
{
    struct setup_case {
        std::vector<std::string> arguments;
        std::string last_message;
    };
    const std::vector<setup_case> cases{
        // The Direct3D renderers read the block while they initialise: without one they never start.
        {run_arguments("1", "dx11"), "Cannot initialize renderer context, Shared Memory is not ready"},
        {run_arguments("1", "dx12"), "Cannot initialize renderer context, Shared Memory is not ready"},
        {run_arguments("0", "null"), "Invalid parent PID, exiting..."},
    };
    for (const auto& entry : cases) {
        temp_folder home;
        const auto run = run_to_end(entry.arguments, home);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.error.find("Application Exit"), std::string::npos);
        const auto messages = messages_of(read_file(home.path() / ".corvanta" / "corvanta_helper.log"));
        const auto expected_tail = std::vector<std::string>{entry.last_message, "Application Terminated",
                                                            "[Shared Mem] Cleaning up shared_memory_context"};
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()), expected_tail);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "Starting Main Loop"), 0);
    }
}

TEST(helper_command_line, settings_beyond_the_recording_limits_are_refused_before_anything_starts)
{
    struct limit_case {
        std::string fps, kps, seconds;
        std::string reason;
    };
    // Each refused case breaks one limit: FPS above 30, KPS above 60, length above 60 s, or frames
    // above 300. For example 30 FPS × 11 s = 330 frames; 30 × 10 = 300 is still accepted in the
    // run after the loop.
    const std::vector<limit_case> cases{
        {"65535", "10", "3", "FPS 65535 is above the limit of 30"},
        {"31", "10", "3", "FPS 31 is above the limit of 30"},
        {"5", "61", "3", "KPS 61 is above the limit of 60"},
        {"5", "10", "32767", "video length 32767 s is above the limit of 60 s"},
        {"30", "10", "11", "330 frames (FPS x video length) are above the limit of 300"},
    };
    const std::string game = std::to_string(testing::current_process_id());
    for (const auto& entry : cases) {
        temp_folder home;
        // dx11 without a block would otherwise fail with its own message. The tail instead shows
        // the refusal right after "Created target folder", so the limits are checked before the
        // block and the renderer are set up.
        const auto run = run_to_end({"-p", game, "-f", entry.fps, "-k", entry.kps, "-l", entry.seconds, "-n",
                                     "corvanta_shared_mem_none", "-r", "dx11"},
                                    home);
        EXPECT_EQ(run.exit_code, 0) << "a command line that parses ends with 0";
        EXPECT_EQ(run.error, "Application Exit" + console_line_end + "Run with --help for more information." + console_line_end);
        const auto messages = messages_of(read_file(home.path() / ".corvanta" / "corvanta_helper.log"));
        const std::vector<std::string> tail{"Created target folder",
                                            "Refused recording settings: " + entry.reason + "; exiting...",
                                            "Application Terminated"};
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()), tail);
    }
    // At the limits the helper starts (and here finds no block).
    temp_folder home;
    // Every value sits exactly on its limit. The null renderer lets the run reach the main loop,
    // which then finds no block.
    const auto run = run_to_end({"-p", game, "-f", "30", "-k", "60", "-l", "10", "-n", "corvanta_shared_mem_none", "-r",
                                 "null"},
                                home);
    EXPECT_NE(read_file(home.path() / ".corvanta" / "corvanta_helper.log").find("Starting Main Loop"), std::string::npos);
}

TEST(helper_command_line, without_a_home_folder_the_log_goes_under_the_current_folder)
{
    temp_folder home;
    temp_folder working;
    // An empty value makes environment_block drop the variable altogether, so the helper gets no
    // home folder and writes its log under the working folder passed below.
    std::map<std::string, std::string> environment{{user_profile_variable, ""}};
    child_process helper(helper_program, run_arguments("1", "null"), environment, home.path(), "helper",
                         working.path());
    ASSERT_EQ(helper.wait(20s), 0);
    EXPECT_NE(read_file(working.path() / ".corvanta" / "corvanta_helper.log").find("Application Terminated"),
              std::string::npos);
}

TEST(helper_command_line, a_second_run_replaces_the_previous_log)
{
    temp_folder home;
    auto arguments = run_arguments(std::to_string(testing::current_process_id()), "null");
    run_to_end(arguments, home);
    // Index 3 is the FPS value, so the second run logs "FPS : 7".
    arguments[3] = "7";
    run_to_end(arguments, home);
    const std::string log = read_file(home.path() / ".corvanta" / "corvanta_helper.log");
    EXPECT_EQ(log.find("FPS : 5"), std::string::npos);
    EXPECT_NE(log.find("FPS : 7"), std::string::npos);
    // Fifteen newlines, one run's worth of lines, show that the second run replaced the log
    // instead of appending to it.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 15);
}

} // namespace
} // namespace corvanta::helper_testing
