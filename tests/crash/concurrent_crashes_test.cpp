/*
 * Starts pairs of crashing game processes that share one crash root, and checks that each crash
 * lands in a folder of its own. The test waits until both "<go>.first.ready" and
 * "<go>.second.ready" exist before creating the go file, so the two crashes are let loose
 * together. Afterwards it reads the session_id file of every folder under the root.
 */
#include "platform/process.h"
#include "testing/fixtures/temp_folder.h"
#include "testing/fixtures/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<platform::child_process> start_crashing_game(const fs::path& root, const std::string& session_id,
                                                             const fs::path& go)
{
    const std::string program = CORVANTA_CRASHING_GAME_PATH;
    // The session id goes unquoted into the command line, so it must be a single word such as
    // first or second.
    auto started = platform::start_process({program,
                                            {root.string(), session_id, go.string()},
                                            "\"" + program + "\" \"" + root.string() + "\" " + session_id + " \"" +
                                                go.string() + "\""});
    EXPECT_TRUE(started.started) << started.failure.message();
    return std::move(started.process);
}

// Two games crashing at the same moment into one crash root: each fills a folder of its own.
TEST(concurrent_crashes, two_games_crashing_at_once_never_share_a_folder)
{
    constexpr int pairs = 20;
    // Failing pairs are counted rather than stopping at the first, so the report gives how many of
    // the 20 pairs shared a folder.
    int shared = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        testing::temp_folder temp;
        const auto root = temp.path() / "crashes";
        const auto go = temp.path() / "go";
        auto first = start_crashing_game(root, "first", go);
        auto second = start_crashing_game(root, "second", go);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(testing::wait_until([&] {
            return fs::exists(go.string() + ".first.ready") && fs::exists(go.string() + ".second.ready");
        }));
        testing::write_bytes(go, "");
        ASSERT_TRUE(first->wait_for_exit(60s));
        ASSERT_TRUE(second->wait_for_exit(60s));
        EXPECT_EQ(first->exit_code(), 0u);
        EXPECT_EQ(second->exit_code(), 0u);

        std::set<std::string> session_ids;
        int folders = 0;
        for (const auto& entry : fs::directory_iterator(root)) {
            ++folders;
            session_ids.insert(testing::read_bytes(entry.path() / "session_id"));
        }
        // Any number of folders other than two, or a set lacking either id, marks the pair as
        // shared.
        if (folders != 2 || session_ids != std::set<std::string>{"first", "second"})
            ++shared;
    }
    EXPECT_EQ(shared, 0) << "pairs that shared a folder, of " << pairs;
}

} // namespace
} // namespace corvanta
