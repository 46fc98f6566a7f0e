// Session updates and the editor flow over real HTTP: what is sent after each session answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

// Atomic so that callbacks and predicates read one counter; reset in SetUp for each test.
std::atomic<int> answers{0};

void count_answer(const callback_http_response&, const char*)
{
    ++answers;
}

class session_updates_test : public session_test {
protected:
    void SetUp() override
    {
        session_test::SetUp();
        answers = 0;
        config::release_json_url = server.base_url() + testing::stand_in_release_path;
    }

    // Opens a session (editor or not), ticks until its answer and the updates it triggers are done.
    void open(bool editor, session_callback callback = count_answer)
    {
        const int before = answers;
        ASSERT_EQ(editor ? start_new_session_on_editor(callback) : start_new_session(callback), error::code::ok);
        // Only count_answer raises the counter, so other callbacks, or none, rely on the fixed
        // tick below.
        if (callback == count_answer) {
            ASSERT_TRUE(tick_until([before] { return answers > before; }));
        }
        // The extra ticking lets the updates that follow the answer reach the server before the
        // test reads them.
        tick_for(std::chrono::milliseconds(300));
    }

    // Bodies of the update requests received so far, in arrival order, each with its session segment.
    std::vector<std::pair<std::string, std::string>> updates() const
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& request : requests_to("PUT", sessions_path)) {
            // The remainder after sessions_path is the session segment, such as "/s-201", paired
            // with the body.
            found.emplace_back(request.path.substr(sessions_path.size()), request.body);
        }
        return found;
    }

    static std::pair<std::string, std::string> user(const std::string& session, const std::string& id)
    {
        // Builds the exact segment and body the server is expected to record for a user-id update.
        return {"/" + session, R"({"external_user_id":")" + id + R"("})"};
    }
    static std::pair<std::string, std::string> platform(const std::string& session, const std::string& name)
    {
        return {"/" + session, R"({"distribution_platform_name":")" + name + R"("})"};
    }

    // Order on the wire between two requests in flight at once is not fixed.
    static std::vector<std::pair<std::string, std::string>> sorted(std::vector<std::pair<std::string, std::string>> list)
    {
        // Pairs sort by segment, then body, so two lists match whatever order the requests arrived
        // in.
        std::sort(list.begin(), list.end());
        return list;
    }
};

TEST_F(session_updates_test, values_given_before_a_session_are_sent_after_it)
{
    // Without a session both updates are refused with session_id_missing, yet the values are kept,
    // the platform name lower-cased from "StEaM" to "steam", and nothing is sent.
    EXPECT_EQ(update_existing_session_with_external_user_id("player-7"), error::code::session_id_missing);
    EXPECT_EQ(update_existing_session_with_distribution_platform_name("StEaM"), error::code::session_id_missing);
    EXPECT_EQ(config::distribution_platform_name, "steam");
    EXPECT_EQ(server.request_count(), 0u);

    open(false);
    const std::string first = config::session_id;
    EXPECT_EQ(sorted(updates()), sorted({user(first, "player-7"), platform(first, "steam")}));
    for (const auto& request : requests_to("PUT", sessions_path)) {
        EXPECT_EQ(request.header("Authorization"), "Bearer key-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }

    // A later session gets both again.
    server.clear_requests();
    open(false);
    ASSERT_NE(config::session_id, first);
    EXPECT_EQ(sorted(updates()), sorted({user(config::session_id, "player-7"), platform(config::session_id, "steam")}));
}

TEST_F(session_updates_test, failed_session_sends_nothing_without_an_earlier_id)
{
    config::external_user_id = "player-7";
    config::distribution_platform_name = "steam";
    // A 400 answer with no earlier id leaves no session to update, so the kept values are not
    // sent.
    server.script("POST", sessions_path, {reply(400)});
    open(false);
    EXPECT_TRUE(updates().empty());
}

TEST_F(session_updates_test, follow_ups_run_without_a_game_callback)
{
    config::external_user_id = "player-7";
    config::distribution_platform_name = "steam";
    // With no callback nothing raises the counter, so the wait is on the updates themselves.
    ASSERT_EQ(start_new_session(nullptr), error::code::ok);
    ASSERT_TRUE(tick_until([this] { return updates().size() == 2; }));
    const std::string id = config::session_id;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(sorted(updates()), sorted({user(id, "player-7"), platform(id, "steam")}));
}

TEST_F(session_updates_test, null_text_is_refused_and_changes_nothing)
{
    config::external_user_id = "kept";
    config::distribution_platform_name = "kept";
    // A null text is refused with argument_missing and the kept values stay as they were.
    EXPECT_EQ(update_existing_session_with_external_user_id(nullptr), error::code::argument_missing);
    EXPECT_EQ(update_existing_session_with_distribution_platform_name(nullptr), error::code::argument_missing);
    EXPECT_EQ(config::external_user_id, "kept");
    EXPECT_EQ(config::distribution_platform_name, "kept");
}

TEST_F(session_updates_test, empty_value_is_sent_once_and_not_kept_for_later)
{
    open(false);
    server.clear_requests();
    EXPECT_EQ(update_existing_session_with_external_user_id(""), error::code::ok);
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    EXPECT_EQ(updates(), (std::vector{user(config::session_id, "")}));

    server.clear_requests();
    // The empty id went out once but was not kept, so the next session sends no update at all.
    open(false);
    EXPECT_TRUE(updates().empty());
}

void update_from_callback(const callback_http_response&, const char*)
{
    // Called from inside the callback, while tick is running.
    EXPECT_EQ(update_existing_session_with_external_user_id("inside"), error::code::ok);
    ++answers;
}

TEST_F(session_updates_test, update_from_the_game_callback_is_sent_and_resent)
{
    open(false, update_from_callback);
    tick_until([] { return answers > 0; });
    tick_for(std::chrono::milliseconds(300));
    // The id set from the callback is expected twice under the same session.
    EXPECT_EQ(updates(), (std::vector{user(config::session_id, "inside"), user(config::session_id, "inside")}));
}

TEST_F(session_updates_test, editor_flow_reads_release_information_first)
{
    // build_id is set but the editor body leaves it out and starts with country.
    config::build_id = "not sent";
    open(true);
    const auto received = server.requests();
    ASSERT_GE(received.size(), 2u);
    // The release read is queued first; the two may still arrive in either order.
    const auto release = requests_to("GET", testing::stand_in_release_path);
    ASSERT_EQ(release.size(), 1u);
    // The release read carries neither the API key nor a trace id.
    EXPECT_FALSE(release[0].has_header("Authorization"));
    EXPECT_FALSE(release[0].has_header("X-Qx-Traceid"));
    const auto session = requests_to("POST", sessions_path);
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0].body.rfind(R"({"country":"",)", 0), 0u) << session[0].body;
    EXPECT_EQ(session[0].body.find("build_id"), std::string::npos);
    EXPECT_EQ(answers, 1);
}

TEST_F(session_updates_test, editor_flow_without_release_address_still_opens_the_session)
{
    config::release_json_url.clear();
    open(true);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(config::session_id.empty());
    // A "/" prefix matches any GET, so no release read was made at all.
    EXPECT_TRUE(requests_to("GET", "/").empty());
}

TEST_F(session_updates_test, editor_flow_sends_the_user_id_twice)
{
    config::external_user_id = "player-7";
    config::distribution_platform_name = "steam";
    open(true);
    const std::string id = config::session_id;
    // The editor flow sends the user id twice and the platform name once.
    EXPECT_EQ(sorted(updates()), sorted({user(id, "player-7"), user(id, "player-7"), platform(id, "steam")}));
}

TEST_F(session_updates_test, failed_editor_session_sends_nothing_without_a_session_id)
{
    config::external_user_id = "player-7";
    config::distribution_platform_name = "steam";
    // A 500 with no earlier id leaves nothing to update.
    server.script("POST", sessions_path, {reply(500)});
    open(true);
    EXPECT_TRUE(updates().empty());
}

TEST_F(session_updates_test, failed_editor_session_after_a_created_one_updates_that_session)
{
    // With an id set by hand, a failed editor answer still sends the user id twice under that id;
    // no platform name was set, so none is sent.
    config::session_id = "earlier";
    config::external_user_id = "player-7";
    server.script("POST", sessions_path, {reply(500)});
    open(true);
    EXPECT_EQ(updates(), (std::vector{user("earlier", "player-7"), user("earlier", "player-7")}));
}

} // namespace
} // namespace corvanta::test_support
