/*
 * Starts a helper program through start_process and checks what the platform reports about it: an
 * exit code that stays readable after collection, the code of a child killed from outside, start
 * requests that must fail, and arguments that reach the child unchanged. The helper is steered by
 * environment variables set just before each start and cleared right after, so the child inherits
 * them while later tests do not. stub builds each helper request from one argument list, giving
 * both the argument vector and the quoted command line.
 */
#include "platform/process.h"

#include "testing/fixtures/environment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace corvanta::platform {
namespace {

using namespace std::chrono_literals;

// Windows takes one command line: each argument quoted, which is enough for the texts these tests pass.
std::string quoted_command_line(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = "\"" + program + "\"";
    for (const auto& argument : arguments) {
        // An empty argument becomes a pair of quotes, so it still reaches the child as its own
        // argument.
        line += " \"" + argument + "\"";
    }
    return line;
}

process_start_request stub(std::vector<std::string> arguments = {})
{
    auto command_line = quoted_command_line(CORVANTA_STUB_HELPER_PATH, arguments);
    return {CORVANTA_STUB_HELPER_PATH, std::move(arguments), std::move(command_line)};
}

// Ends the child at once, as a task manager or a signal would; the exit code it must then report.
std::uint32_t kill_child(std::uint64_t id)
{
#if defined(_WIN32)
    // 99 is only a marker: TerminateProcess makes it the process's exit code, which the test then
    // expects back.
    constexpr UINT code = 99;
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    EXPECT_NE(process, nullptr);
    EXPECT_TRUE(::TerminateProcess(process, code));
    ::CloseHandle(process);
    return code;
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
    // A child ended by a signal is expected to report 128 plus the signal number, as shells do;
    // for SIGKILL (9) that is 137.
    return 128u + SIGKILL;
#endif
}

TEST(child_process, exit_code_is_collected_once_and_kept)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "7");
    auto started = start_process(stub());
    testing::unset_environment("CORVANTA_STUB_EXIT_CODE");
    ASSERT_TRUE(started.started) << started.failure.message();
    ASSERT_TRUE(started.process);
    EXPECT_NE(started.process->id(), 0u);
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    // Asked three times after the wait, the state and code must stay the same, so reading them
    // does not consume the result.
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(started.process->state(), process_state::exited);
        EXPECT_EQ(started.process->exit_code(), 7u);
    }
}

TEST(child_process, a_killed_child_reports_how_it_was_killed)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "0");
    // The helper lingers ten seconds, long enough that it is still running when killed.
    testing::set_environment("CORVANTA_STUB_LINGER_MS", "10000");
    auto started = start_process(stub());
    testing::unset_environment("CORVANTA_STUB_EXIT_CODE");
    testing::unset_environment("CORVANTA_STUB_LINGER_MS");
    ASSERT_TRUE(started.process);
    EXPECT_EQ(started.process->state(), process_state::running);
    // No exit code exists yet while the child runs.
    EXPECT_FALSE(started.process->exit_code());
    const auto expected = kill_child(started.process->id());
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    EXPECT_EQ(started.process->exit_code(), expected);
}

TEST(child_process, programs_that_cannot_start_are_reported)
{
    const auto not_a_program = std::filesystem::temp_directory_path() / "corvanta_not_a_program.txt";
    std::ofstream(not_a_program) << "text\n";
    const auto missing = (std::filesystem::temp_directory_path() / "nonexistent" / "corvanta_helper").string();
    // An empty path with no command line, a path inside a folder that does not exist, and an
    // existing text file that is not a program.
    for (const std::string& program : {std::string(), missing, not_a_program.string()}) {
        auto started = start_process({program, {}, program.empty() ? "" : quoted_command_line(program, {})});
        EXPECT_FALSE(started.started) << program;
        EXPECT_FALSE(started.process) << program;
        EXPECT_TRUE(started.failure) << program;
    }
    std::filesystem::remove(not_a_program);
}

TEST(child_process, arguments_are_passed_as_they_are_without_a_shell)
{
    // Named by this test's process id so concurrent runs do not share a folder.
    const auto records = std::filesystem::temp_directory_path() / ("corvanta_args_" + std::to_string(testing::current_process_id()));
    std::filesystem::create_directories(records);
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "0");
    testing::set_environment("CORVANTA_STUB_RECORD_DIR", records.string());
    // Each argument would change under a shell: the substitution would create "expanded", "a b"
    // would split, "*" would expand, ";" would end the command and "" would vanish.
    const std::vector<std::string> arguments{"$(touch " + (records / "expanded").string() + ")", "a b", "*", ";", ""};
    auto started = start_process(stub(arguments));
    testing::unset_environment("CORVANTA_STUB_EXIT_CODE");
    testing::unset_environment("CORVANTA_STUB_RECORD_DIR");
    ASSERT_TRUE(started.process);
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    EXPECT_EQ(started.process->exit_code(), 0u);

    std::vector<std::string> received;
    {
        // Closed before the folder goes: Windows removes no file that is still open.
        std::ifstream in(records / (std::to_string(started.process->id()) + ".args"));
        // The helper writes one argument per line to a file named by its process id.
        for (std::string line; std::getline(in, line);) {
            received.push_back(line);
        }
    }
    EXPECT_EQ(received, arguments);
    EXPECT_FALSE(std::filesystem::exists(records / "expanded"));
    std::filesystem::remove_all(records);
}

} // namespace
} // namespace corvanta::platform
