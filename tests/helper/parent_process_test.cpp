// Watching the game from the helper: on Linux its end through a pidfd and its exit code through the
// channel the library publishes at exit; on Windows both through a process handle, which always has a code.
#include "child_process.h"
#include "helper_fixture.h"

#include "platform/parent_process.h"

#include <gtest/gtest.h>


namespace corvanta::helper_testing {
namespace {

using namespace std::chrono_literals;

// Polls until a query succeeds and reports the end, or gives nullopt after 10 s. A failing query
// keeps the polling going rather than counting as an end.
std::optional<platform::parent_status> wait_for_end(platform::parent_process& watched)
{
    platform::parent_status status;
    const bool ended = eventually([&] { return watched.query(status) == 0 && status.ended; }, 10s);
    return ended ? std::optional(status) : std::nullopt;
}

TEST(parent_process, reports_a_running_game_and_then_how_it_ended)
{
    // `mode` is test_parent's first argument and `orders` are sent in turn. An empty `exit_code`
    // means the platform cannot learn that game's code.
    struct ending {
        std::string mode;
        std::vector<std::string> orders;
        std::optional<std::uint32_t> exit_code;
    };
    // Exit code 259 is also what Windows reports for a process still running, so the code alone
    // cannot show that the game ended. On Linux, kill, quick_exit and mode "none" publish nothing,
    // so no code is expected. With "fork 9" the child's 9 must not replace the game's 4.
    const std::vector<ending> endings{
        {"channel", {"exit 0"}, 0u},
        {"channel", {"exit 7"}, 7u},
        {"channel", {"exit 259"}, 259u},
        {"library", {"exit 0"}, 0u},
        {"library", {"exit 42"}, 42u},
#if defined(_WIN32)
        // Windows tells the code of every ending, the library's or not; test_parent kills itself with 3.
        {"channel", {"kill"}, 3u},
        {"channel", {"quick_exit 5"}, 5u},
        {"none", {"exit 0"}, 0u},
#else
        // A forked child inherits the exit handler but must not speak for the game.
        {"channel", {"fork 9", "exit 4"}, 4u},
        {"channel", {"kill"}, std::nullopt},
        {"channel", {"quick_exit 0"}, std::nullopt},
        {"none", {"exit 0"}, std::nullopt},
#endif
    };
    for (const auto& entry : endings) {
        SCOPED_TRACE(entry.mode + " " + entry.orders.back());
        temp_folder scratch;
        child_process game(parent_program, {entry.mode}, {}, scratch.path(), "game");
        // Waiting for "ready" ensures the channel is published before the watcher opens the game.
        ASSERT_TRUE(game.wait_for_output("ready", 10s));

        platform::parent_process watched;
        ASSERT_EQ(watched.open(static_cast<std::uint32_t>(game.pid())), 0u);
        // The status starts as if the game had ended with code 1, so the query must overwrite both
        // fields for the checks below to pass.
        platform::parent_status status{true, 1u};
        ASSERT_EQ(watched.query(status), 0u);
        EXPECT_FALSE(status.ended);
        EXPECT_FALSE(status.exit_code.has_value());

        for (const auto& order : entry.orders) {
            game.send_line(order);
        }
        const auto ended = wait_for_end(watched);
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(ended->exit_code, entry.exit_code);
    }
}

TEST(parent_process, a_game_that_unloads_the_library_still_exits_cleanly_with_its_code)
{
    temp_folder scratch;
    // The library path is made absolute because the child runs in the scratch folder. The library
    // is loaded and unloaded before "ready".
    child_process game(parent_program, {"loaded", std::filesystem::absolute(CORVANTA_CORE_LIBRARY_PATH).string()}, {}, scratch.path(), "game");
    ASSERT_TRUE(game.wait_for_output("ready", 10s)) << game.standard_error();
    platform::parent_process watched;
    ASSERT_EQ(watched.open(static_cast<std::uint32_t>(game.pid())), 0u);
    game.send_line("exit 6");
    const auto ended = wait_for_end(watched);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exit_code, 6u);
    // The helper sees code 6 and the game's own exit status is 6 too, so unloading the library
    // left no broken exit handler behind.
    EXPECT_EQ(game.wait(10s), 6) << "the exit handler must still be loaded when the game exits";
}

TEST(parent_process, a_game_that_is_gone_cannot_be_opened)
{
    temp_folder scratch;
    // ended_game_id gives an id that names no process, together with the error that opening it
    // should return.
    const auto gone = ended_game_id(scratch.path());
    platform::parent_process watched;
    EXPECT_EQ(watched.open(gone.id), gone.error);
    EXPECT_FALSE(watched.is_open());
    platform::parent_status status;
    // A watcher that failed to open must answer a query with an error, never with a reported end.
    EXPECT_NE(watched.query(status), 0u) << "a failed query is an error, not an exit";
}

#if defined(_WIN32)
TEST(parent_process, a_game_that_grants_only_waiting_and_the_limited_query_is_watched_to_its_end)
{
    temp_folder scratch;
    child_process game(parent_program, {"none"}, {}, scratch.path(), "game");
    ASSERT_TRUE(game.wait_for_output("ready", 10s));
    // After "guard 0", the game's access list grants everyone only waiting and the limited query.
    // open must succeed with just those rights.
    game.send_line("guard 0");
    ASSERT_TRUE(game.wait_for_output("guarded", 10s));

    platform::parent_process watched;
    ASSERT_EQ(watched.open(static_cast<std::uint32_t>(game.pid())), 0u) << "the helper would leave at once";
    platform::parent_status status;
    ASSERT_EQ(watched.query(status), 0u);
    EXPECT_FALSE(status.ended);
    game.send_line("exit 8");
    const auto ended = wait_for_end(watched);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exit_code, 8u);
}
#endif

// The exit-code channel is a named segment on Linux only.
#if !defined(_WIN32)
TEST(parent_process, the_channel_name_is_gone_after_the_game_whichever_way_it_ended)
{
    // A normal exit runs the game's exit handlers, and SIGKILL runs none. The segment must be gone
    // in both cases once the watcher has seen the end and been destroyed.
    for (const std::string order : {"exit 1", "kill"}) {
        SCOPED_TRACE(order);
        temp_folder scratch;
        child_process game(parent_program, {"channel"}, {}, scratch.path(), "game");
        ASSERT_TRUE(game.wait_for_output("ready", 10s));
        // The segment's name is built from the game's process id under /dev/shm.
        const auto segment = "/dev/shm/corvanta_exit_" + std::to_string(game.pid());
        EXPECT_TRUE(std::filesystem::exists(segment));
        {
            platform::parent_process watched;
            ASSERT_EQ(watched.open(static_cast<std::uint32_t>(game.pid())), 0u);
            game.send_line(order);
            ASSERT_TRUE(wait_for_end(watched).has_value());
        }
        EXPECT_FALSE(std::filesystem::exists(segment));
    }
}
#endif

} // namespace
} // namespace corvanta::helper_testing
