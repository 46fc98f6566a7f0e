// A game whose backend is reachable only through its proxy opens its sessions, whenever it named the
// proxy: before the module starts, while it runs, or while it is stopped.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "testing/backend_stand_in/forward_proxy.h"
#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

// Nothing listens there: only the proxy knows where this backend is.
const std::string hidden_backend = "http://127.0.0.1:1";
constexpr auto no_recorder = static_cast<graphics_api>(7);

std::mutex answers_mutex;
// Guarded by answers_mutex in the callback and in open_session alike.
std::vector<std::int32_t> answer_statuses;

void record_answer(const callback_http_response& response, const char*)
{
    std::lock_guard lock(answers_mutex);
    answer_statuses.push_back(response.status);
}

class session_proxy_test : public ::testing::Test {
protected:
    // The server starts first because the proxy needs its port; the proxy then relays requests for
    // hidden_backend to that port. Nothing here starts the transport, because each test does that
    // through init_module.
    void SetUp() override
    {
        reset_session_configuration();
        testing::add_session_routes(server);
        server.start();
        proxy = std::make_unique<testing::forward_proxy>(hidden_backend, server.port());
        proxy->start();
        config::base_url = hidden_backend;
        config::namespace_ = "sample";
        config::game_version_id = "v1";
        config::api_key = "key-1";
    }

    void TearDown() override
    {
        // Stops the module and forgets the proxy even when a test fails midway, then stops the
        // proxy before the server it relays to.
        shutdown_module();
        set_http_proxy("");
        proxy->stop();
        server.stop();
        reset_session_configuration();
    }

    // The status the game's callback receives for one new session.
    static std::int32_t open_session()
    {
        {
            std::lock_guard lock(answers_mutex);
            answer_statuses.clear();
        }
        if (start_new_session(record_answer) != error::code::ok) {
            // -1 means refused or not answered in time, kept apart from 0, a network error, and
            // from HTTP statuses.
            return -1;
        }
        const auto answered = [] {
            std::lock_guard lock(answers_mutex);
            return !answer_statuses.empty();
        };
        if (!tick_until(answered)) {
            return -1;
        }
        std::lock_guard lock(answers_mutex);
        return answer_statuses.front();
    }

    testing::backend_stand_in server;
    std::unique_ptr<testing::forward_proxy> proxy;
};

TEST_F(session_proxy_test, the_proxy_carries_the_session_whenever_the_game_named_it)
{
    // An ASSERT inside a lambda returns only from that lambda, so a failed step reports and the
    // row goes on.
    const auto name_proxy = [this] { ASSERT_EQ(set_http_proxy(proxy->url().c_str()), error::code::ok); };
    const auto start = [] { ASSERT_EQ(init_module(no_recorder), error::code::ok); };
    const auto stop = [] { ASSERT_EQ(shutdown_module(), error::code::ok); };
    const struct {
        const char* when;
        std::vector<std::function<void()>> steps;
    } rows[] = {
        {"before init_module, with the rest of the configuration", {name_proxy, start}},
        {"after init_module", {start, name_proxy}},
        {"before an earlier start, then stopped and started again", {name_proxy, start, stop, start}},
        {"while the module was stopped", {start, stop, name_proxy, start}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.when);
        for (const auto& step : row.steps) {
            step();
        }
        // The proxy's list grows across rows, so each row checks for exactly one new relay.
        const std::size_t relayed_before = proxy->relayed().size();
        EXPECT_EQ(open_session(), 201);
        const auto relayed = proxy->relayed();
        ASSERT_EQ(relayed.size(), relayed_before + 1);
        // The proxy records the address it was asked for, the hidden backend plus the session
        // path.
        EXPECT_EQ(relayed.back(), hidden_backend + sessions_path);
        // Each row ends stopped and with no proxy, so the next row starts from the same state.
        shutdown_module();
        set_http_proxy("");
    }
}

TEST_F(session_proxy_test, an_empty_text_sends_later_requests_direct_and_a_null_one_changes_nothing)
{
    ASSERT_EQ(set_http_proxy(proxy->url().c_str()), error::code::ok);
    ASSERT_EQ(init_module(no_recorder), error::code::ok);
    // A null text leaves the proxy set before init_module in place, so the session still goes
    // through it.
    ASSERT_EQ(set_http_proxy(nullptr), error::code::ok);
    EXPECT_EQ(open_session(), 201);
    ASSERT_EQ(proxy->relayed().size(), 1u);

    ASSERT_EQ(set_http_proxy(""), error::code::ok);
    // An empty text turns the proxy off: the request goes straight to port 1, fails with status 0,
    // and the proxy relays nothing more.
    EXPECT_EQ(open_session(), 0) << "the backend is not reachable without the proxy";
    EXPECT_EQ(proxy->relayed().size(), 1u);
}

} // namespace
} // namespace corvanta::test_support
