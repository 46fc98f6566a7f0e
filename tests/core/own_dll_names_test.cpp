// The kit's third-party DLLs go by names of its own, so a game that has loaded a libcurl of its own
// keeps it, and the kit still gets the build it was linked against.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvanta {
namespace {

TEST(own_dll_names, the_kit_loads_beside_a_libcurl_the_game_loaded_first)
{
    const std::vector<std::string> arguments{GAME_OWN_CURL_PATH, CORVANTA_CORE_LIBRARY_PATH};
    const std::string command_line =
        "\"" GAME_WITH_OWN_CURL_PATH "\" \"" GAME_OWN_CURL_PATH "\" \"" CORVANTA_CORE_LIBRARY_PATH "\"";
    auto started = platform::start_process({GAME_WITH_OWN_CURL_PATH, arguments, command_line});
    ASSERT_TRUE(started.started) << started.failure.message();
    ASSERT_TRUE(started.process);
    ASSERT_TRUE(started.process->wait_for_exit(std::chrono::minutes(1)));
    EXPECT_EQ(started.process->exit_code(), 0u)
        << "see game_with_own_curl.cpp for the codes";
}

} // namespace
} // namespace corvanta
