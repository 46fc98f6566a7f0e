#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace corvanta::platform {
namespace {

using namespace std::chrono_literals;

process_start_request stub(std::vector<std::string> arguments = {})
{
    return {CORVANTA_STUB_HELPER_PATH, std::move(arguments), {}};
}

TEST(child_process, exit_code_is_collected_once_and_kept)
{
    ::setenv("CORVANTA_STUB_EXIT_CODE", "7", 1);
    auto started = start_process(stub());
    ::unsetenv("CORVANTA_STUB_EXIT_CODE");
    ASSERT_TRUE(started.started) << started.failure.message();
    ASSERT_TRUE(started.process);
    EXPECT_NE(started.process->id(), 0u);
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(started.process->state(), process_state::exited);
        EXPECT_EQ(started.process->exit_code(), 7u);
    }
}

TEST(child_process, a_killed_child_reports_the_signal)
{
    ::setenv("CORVANTA_STUB_EXIT_CODE", "0", 1);
    ::setenv("CORVANTA_STUB_LINGER_MS", "10000", 1);
    auto started = start_process(stub());
    ::unsetenv("CORVANTA_STUB_EXIT_CODE");
    ::unsetenv("CORVANTA_STUB_LINGER_MS");
    ASSERT_TRUE(started.process);
    EXPECT_EQ(started.process->state(), process_state::running);
    EXPECT_FALSE(started.process->exit_code());
    ::kill(static_cast<pid_t>(started.process->id()), SIGKILL);
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    EXPECT_EQ(started.process->exit_code(), 128u + SIGKILL);
}

TEST(child_process, programs_that_cannot_start_are_reported)
{
    for (const char* program : {"", "/nonexistent/corvanta_helper", "/etc/hostname"}) {
        auto started = start_process({program, {}, {}});
        EXPECT_FALSE(started.started) << program;
        EXPECT_FALSE(started.process) << program;
        EXPECT_TRUE(started.failure) << program;
    }
}

TEST(child_process, arguments_are_passed_as_they_are_without_a_shell)
{
    const auto records = std::filesystem::temp_directory_path() / ("corvanta_args_" + std::to_string(::getpid()));
    std::filesystem::create_directories(records);
    ::setenv("CORVANTA_STUB_EXIT_CODE", "0", 1);
    ::setenv("CORVANTA_STUB_RECORD_DIR", records.c_str(), 1);
    const std::vector<std::string> arguments{"$(touch " + (records / "expanded").string() + ")", "a b", "*", ";", ""};
    auto started = start_process(stub(arguments));
    ::unsetenv("CORVANTA_STUB_EXIT_CODE");
    ::unsetenv("CORVANTA_STUB_RECORD_DIR");
    ASSERT_TRUE(started.process);
    ASSERT_TRUE(started.process->wait_for_exit(10s));
    EXPECT_EQ(started.process->exit_code(), 0u);

    std::ifstream in(records / (std::to_string(started.process->id()) + ".args"));
    std::vector<std::string> received;
    for (std::string line; std::getline(in, line);) {
        received.push_back(line);
    }
    EXPECT_EQ(received, arguments);
    EXPECT_FALSE(std::filesystem::exists(records / "expanded"));
    std::filesystem::remove_all(records);
}

} // namespace
} // namespace corvanta::platform
