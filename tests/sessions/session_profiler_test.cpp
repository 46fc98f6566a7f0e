// Whether a session answer starts the profiler, and whether it hands over the profiling targets.
#include <gtest/gtest.h>

#include "capture/profiler/windows_profiler.h"
#include "core/singleton.h"
#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

using profiler::windows_profiler;

// Profiler uploads are PUT under this prefix; the upload check counts them.
const std::string profiling_path = "/data/public/namespaces/sample/versions/v1";

// Besides the session id, the answer carries pdb_age 7 and one game symbol; only
// enable_microprofile changes between calls.
std::string session_answer(bool microprofile)
{
    return R"({"session_id":"s-prof","pdb_age":7,"public_module":"game.exe","game_symbols":[{"symbol_name":"f"}],)"
           R"("configurations":{"enable_microprofile":)" +
           std::string(microprofile ? "true" : "false") + "}}";
}

int answers = 0;

void count_answer(const callback_http_response&, const char*)
{
    ++answers;
}

class session_profiler_test : public session_test {
protected:
    void TearDown() override
    {
        // The profiler singleton is reset before the base teardown shuts the transport down.
        singleton<windows_profiler>::reset();
        session_test::TearDown();
    }
};

TEST_F(session_profiler_test, started_only_with_the_backend_flag_and_the_sdk_on)
{
    struct row {
        const char* name;
        bool editor;
        bool enable_sdk;
        bool microprofile;
        bool started;
        bool targets;
    };
    // The profiler starts only when both the sdk and the backend flag are on; the editor flow
    // starts it but hands it no targets, so pdb_age stays 0 and it has no symbols.
    const row rows[] = {
        {"game, both on", false, true, true, true, true},
        {"game, sdk off", false, false, true, false, false},
        {"game, backend flag off", false, true, false, false, false},
        {"editor, both on", true, true, true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new profiler for each row, so no started state or targets carry over from the row
        // before.
        singleton<windows_profiler>::reset();
        const auto profiler = singleton<windows_profiler>::instance();
        config::set(config::enable_sdk, r.enable_sdk);
        // The session id is cleared so that the id checked in the upload comes from this row's
        // answer.
        config::session_id.clear();
        server.clear_scripts();
        server.script("POST", sessions_path, {reply(201, session_answer(r.microprofile))});
        answers = 0;
        ASSERT_EQ(r.editor ? start_new_session_on_editor(count_answer) : start_new_session(count_answer),
                  error::code::ok);
        ASSERT_TRUE(tick_until([] { return answers == 1; }));
        EXPECT_EQ(config::get(config::enable_microprofile), r.microprofile);

        // A started profiler uploads under the session's id; one never started has none.
        server.clear_requests();
        // An upload pass sends a PUT whether or not the profiler was started; only the session id
        // in its body differs.
        profiler->upload_pass();
        ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
        const auto uploads = requests_to("PUT", profiling_path);
        ASSERT_EQ(uploads.size(), 1u);
        const std::string expected_id = r.started ? "s-prof" : "";
        EXPECT_NE(uploads[0].body.find(R"("session_id":")" + expected_id + '"'), std::string::npos)
            << uploads[0].body;

        EXPECT_EQ(profiler->targets().pdb_age, r.targets ? 7u : 0u);
        EXPECT_EQ(profiler->targets().game_symbols.size(), r.targets ? 1u : 0u);
        // Lets anything the upload left due arrive before the next row resets the profiler.
        tick_for(std::chrono::milliseconds(50));
    }
}

TEST_F(session_profiler_test, no_profiler_is_no_fault)
{
    config::set(config::enable_sdk, true);
    server.script("POST", sessions_path, {reply(201, session_answer(true))});
    answers = 0;
    ASSERT_EQ(start_new_session(count_answer), error::code::ok);
    ASSERT_TRUE(tick_until([] { return answers == 1; }));
    EXPECT_EQ(config::session_id, "s-prof");
    // The answer is applied, and no profiler is created by it.
    EXPECT_EQ(singleton<windows_profiler>::get(), nullptr);
}

} // namespace
} // namespace corvanta::test_support
