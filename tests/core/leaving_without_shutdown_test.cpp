// A game that leaves without shutdown_module must still end: the kit's threads and services are then
// torn down by the process exit itself (on Windows after the system has ended every other thread).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvanta {
namespace {

struct leaving_case {
    std::vector<std::string> arguments;
    bool returns_zero;
};

// A hang is for ever; a minute only keeps a failing run from holding the suite to its timeout.
constexpr std::chrono::minutes hang_bound{1};

TEST(leaving_without_shutdown, the_game_ends)
{
    const leaving_case cases[] = {
        {{"return"}, true},
        {{"return", "gathering"}, true},
        {{"abort"}, false},
    };
    for (const auto& c : cases) {
        std::string command_line = "\"" LEAVING_GAME_PATH "\"";
        for (const auto& argument : c.arguments) {
            command_line += " " + argument;
        }
        SCOPED_TRACE(command_line);
        auto started = platform::start_process({LEAVING_GAME_PATH, c.arguments, command_line});
        ASSERT_TRUE(started.started) << started.failure.message();
        ASSERT_TRUE(started.process);
        ASSERT_TRUE(started.process->wait_for_exit(hang_bound)) << "the game never ended";
        const auto code = started.process->exit_code();
        ASSERT_TRUE(code.has_value());
        if (c.returns_zero) {
            EXPECT_EQ(*code, 0u) << "a game that returns 0 from main must end with 0";
        } else {
            EXPECT_NE(*code, 0u);
        }
    }
}

} // namespace
} // namespace corvanta
