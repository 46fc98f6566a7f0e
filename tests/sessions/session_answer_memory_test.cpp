// What an answer as large as the transport takes costs the game: its own suite, so that the backend
// stand-in can serve from a forked child before any thread runs, and its copies of the bodies stay
// out of the measured memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "backend/records/json_members.h"
#include "capture/profiler/windows_profiler.h"
#include "capture/recording_limits.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/fixtures/forked_backend.h"
#include "testing/fixtures/hostile_session_answers.h"
#include "testing/fixtures/peak_memory.h"
#include "testing/fixtures/temp_folder.h"
#include "testing/fixtures/tick_until.h"

namespace corvanta {
namespace {

const std::string sessions_path = "/profiling/public/namespaces/sample/versions/v1/sessions";

// The transport takes bodies up to 64 MiB; the game may spend a small multiple of that on one.
constexpr std::size_t body_bytes = std::size_t{60} << 20;
constexpr double peak_rise_bound_mib = 400;

struct answer_seen {
    bool success = false;
    std::string session_id;
};
std::vector<answer_seen> answers;

void record_answer(const callback_http_response& response, const char* session_id)
{
    answers.push_back({response.success, session_id});
}

bool memory_is_measurable()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false; // the sanitizers' shadow memory and quarantine are no figure of the game's
#else
    return true;
#endif
}

TEST(session_answer_memory, answers_filling_the_body_cap_cost_the_game_a_bounded_amount)
{
    const auto cases = testing::hostile_session_answers(body_bytes);
    const testing::forked_backend server("POST", sessions_path, testing::created_replies(cases));

    const testing::temp_folder folder;
    config::base_url = server.base_url();
    config::namespace_ = "sample";
    config::game_version_id = "v1";
    config::api_key = "key-1";
    config::config_path = (folder.path() / "corvanta.ini").string();
    config::set(config::enable_sdk, true);
    const auto profiler = singleton<profiler::windows_profiler>::instance();
    ASSERT_EQ(http_comm::init(), error::code::ok);

    struct expectation {
        bool read; // false: the answer exceeds a bound and is read as one that does not parse
        std::size_t symbols;
    };
    const expectation expected[] = {{true, max_json_entries}, {false, 0}, {false, 0}};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        answers.clear();
        profiler->targets().game_symbols.clear();
        const testing::peak_memory_meter meter;
        ASSERT_EQ(start_new_session(record_answer), error::code::ok);
        ASSERT_TRUE(testing::tick_until([] { return !answers.empty(); }, std::chrono::seconds(60)));
        // One that does not parse names no session: the first answer's stays.
        EXPECT_EQ(answers[0].success, expected[index].read);
        EXPECT_EQ(answers[0].session_id, "hostile");
        EXPECT_EQ(profiler->targets().game_symbols.size(), expected[index].symbols);
        EXPECT_LE(std::filesystem::file_size(folder.path() / "corvanta.ini"), 1024u);
        if (memory_is_measurable()) {
            EXPECT_LT(meter.rise_mib(), peak_rise_bound_mib);
        }
    }

    http_comm::shutdown();
    singleton<profiler::windows_profiler>::reset();
}

} // namespace
} // namespace corvanta
