// A game that leaves without shutdown_module must still end: the kit's threads and services are then
// torn down by the process exit itself (on Windows after the system has ended every other thread). The
// same for a game that frees the library without it: the library stays loaded to the process's end.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {
namespace {

// A hang is for ever; a minute only keeps a failing run from holding the suite to its timeout.
constexpr std::chrono::minutes hang_bound{1};

// Runs the program to its end; its exit code, or a failed expectation and nothing.
std::optional<std::uint32_t> run_game(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string command_line = "\"" + program + "\"";
    for (const auto& argument : arguments) {
        command_line += " \"" + argument + "\"";
    }
    SCOPED_TRACE(command_line);
    auto started = platform::start_process({program, arguments, command_line});
    EXPECT_TRUE(started.started) << started.failure.message();
    if (!started.process) {
        return std::nullopt;
    }
    EXPECT_TRUE(started.process->wait_for_exit(hang_bound)) << "the game never ended";
    return started.process->exit_code();
}

TEST(leaving_without_shutdown, the_game_ends)
{
    struct leaving_case {
        std::vector<std::string> arguments;
        bool returns_zero;
    };
    const leaving_case cases[] = {
        {{"return"}, true},
        {{"return", "gathering"}, true},
        {{"abort"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto code = run_game(LEAVING_GAME_PATH, c.arguments);
        ASSERT_TRUE(code.has_value());
        if (c.returns_zero) {
            EXPECT_EQ(*code, 0u) << "a game that returns 0 from main must end with 0";
        } else {
            EXPECT_NE(*code, 0u);
        }
    }
}

// Windows runs a library's static destructors under the loader lock when it is freed; services joining
// their threads there would wait for ever.
TEST(leaving_without_shutdown, freeing_the_library_returns)
{
    for (const std::string threads : {"", "gathering"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> arguments{CORVANTA_CORE_LIBRARY_PATH};
        if (!threads.empty()) {
            arguments.push_back(threads);
        }
        EXPECT_EQ(run_game(UNLOADING_GAME_PATH, arguments), std::optional<std::uint32_t>(0));
    }
}

} // namespace
} // namespace corvanta
