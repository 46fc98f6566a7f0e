// Opening a session over real HTTP: the request on the wire, and what the answer does to the library.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <mutex>
#include <regex>
#include <thread>

#include "backend/records/json_members.h"
#include "core/ini_file.h"
#include "sysinfo/system_facts.h"
#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

// One record per run of the game's callback, including the thread it ran on, so a test can check
// that callbacks run on the thread that ticks.
struct session_call {
    std::int32_t status;
    bool success;
    std::string trace_id;
    std::string session_id;
    std::thread::id thread;
};

// Every read and write of calls takes this lock, in the callback and in the test alike.
std::mutex calls_mutex;
std::vector<session_call> calls;

void record_call(const callback_http_response& response, const char* session_id)
{
    std::lock_guard lock(calls_mutex);
    // The session id pointer is copied into a string at once, so the record does not depend on how
    // long the caller keeps that text.
    calls.push_back({response.status, response.success, response.trace_id, session_id, std::this_thread::get_id()});
}

void clear_calls()
{
    std::lock_guard lock(calls_mutex);
    calls.clear();
}

std::size_t call_count()
{
    std::lock_guard lock(calls_mutex);
    return calls.size();
}

// A created-session body that sets every recorder and profiling member: fps 20, kps 12,
// total_seconds 15, subtitle "key_code", store_crash_video false and each other flag true; the
// created-session test checks that each value reaches the configuration and the ini file.
const std::string full_answer = R"({"session_id":"s-201","pdb_age":2,"pdb_guid":"G","public_module":"game.exe",)"
                                R"("configurations":{"fps":20,"kps":12,"total_seconds":15,"subtitle":"key_code",)"
                                R"("enable_microprofile":true,"enable_crashreporter":true,"store_dxdiag":true,)"
                                R"("store_crash_video":false,"enable_cpu_profiling":true,"enable_gpu_profiling":true,)"
                                R"("enable_memory_profiling":true,"enable_battery_profiling":true}})";

class session_open_test : public session_test {
protected:
    void SetUp() override
    {
        session_test::SetUp();
        // calls is a global that outlives each test, so it is emptied before every test body.
        std::lock_guard lock(calls_mutex);
        calls.clear();
    }

    // Starts a session and ticks until the game's callback has run.
    void open_session()
    {
        ASSERT_EQ(start_new_session(record_call), error::code::ok);
        // Waiting for exactly one call means the test goes on only once this session's answer has
        // been handled.
        ASSERT_TRUE(tick_until([] { return call_count() == 1; }));
    }
};

TEST_F(session_open_test, request_carries_the_machine_description)
{
    config::build_id = "build-7";
    config::rendering_gpu_name = "Stand-in GPU";
    config::gpu_ver = "31.0";
    open_session();

    const auto sent = requests_to("POST", sessions_path);
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = sent[0];
    EXPECT_EQ(request.path, sessions_path);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer key-1");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // The trace id must be hex, a dash, then 32 hex digits.
    EXPECT_TRUE(std::regex_match(request.header("X-Qx-Traceid"), std::regex("[0-9a-f]+-[0-9a-f]{32}")));

    rapidjson::Document body;
    body.Parse(request.body.c_str());
    ASSERT_TRUE(body.IsObject()) << request.body;
    // The members must appear in this order, not merely be present: the loop below walks the
    // parsed members alongside this list.
    const char* expected_order[] = {"build_id", "country", "computer_name", "user_name", "cpu", "game_version_id",
                                    "gpu", "gpu_driver", "locale", "memory", "operating_system",
                                    "operating_version", "renderer", "session_started_at", "system_architecture"};
    ASSERT_EQ(body.MemberCount(), std::size(expected_order));
    auto member = body.MemberBegin();
    for (const char* name : expected_order) {
        EXPECT_STREQ(member->name.GetString(), name);
        ++member;
    }
    EXPECT_STREQ(body["build_id"].GetString(), "build-7");
    EXPECT_STREQ(body["country"].GetString(), "");
    EXPECT_STREQ(body["game_version_id"].GetString(), "v1");
    EXPECT_STREQ(body["gpu"].GetString(), "Stand-in GPU");
    EXPECT_STREQ(body["gpu_driver"].GetString(), "31.0");
    EXPECT_STREQ(body["locale"].GetString(), "en-US");
    // The body gives memory in units of 1024 bytes: for 17179869184 bytes of memory it sends
    // 16777216.
    EXPECT_EQ(body["memory"].GetUint64(), query_total_physical_memory() / 1024);
    EXPECT_STREQ(body["computer_name"].GetString(), query_computer_name());
    EXPECT_STREQ(body["operating_system"].GetString(), query_os_name());
    EXPECT_STREQ(body["renderer"].GetString(), "DirectX11");
    EXPECT_TRUE(std::regex_match(body["session_started_at"].GetString(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_STREQ(body["system_architecture"].GetString(), "x64");
    // Written back compactly, the body is unchanged: it had no blanks between tokens.
    EXPECT_EQ(json_write_compact(body), request.body);
}

TEST_F(session_open_test, renderer_is_named_only_for_direct3d_11)
{
    // Only value 0 names the renderer; 1 and 7 both give "Unknown".
    const std::pair<std::uint8_t, const char*> cases[] = {{0, "DirectX11"}, {1, "Unknown"}, {7, "Unknown"}};
    for (const auto& [api, renderer] : cases) {
        SCOPED_TRACE(renderer);
        config::set(config::graphics_api_setting, api);
        // Requests and calls are cleared each round, so at(0) is this round's request and
        // open_session waits for this round's answer.
        server.clear_requests();
        {
            std::lock_guard lock(calls_mutex);
            calls.clear();
        }
        open_session();
        rapidjson::Document body;
        body.Parse(requests_to("POST", sessions_path).at(0).body.c_str());
        EXPECT_STREQ(body["renderer"].GetString(), renderer);
    }
}

TEST_F(session_open_test, settings_are_percent_encoded_and_base_url_used_unchanged)
{
    // The space in the namespace must become %20 and the slash in the version %2F; the trailing
    // slash on the base URL is kept as given, which is why the expected path starts with "//".
    config::namespace_ = "my ns";
    config::game_version_id = "1.0/b";
    config::base_url = server.base_url() + "/";
    ASSERT_EQ(start_new_session(record_call), error::code::ok);
    ASSERT_TRUE(tick_until([] { return call_count() == 1; }));
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "//profiling/public/namespaces/my%20ns/versions/1.0%2Fb/sessions");
}

TEST_F(session_open_test, created_session_is_applied_and_written_to_the_ini_file)
{
    server.script("POST", sessions_path, {reply(201, full_answer, {{"X-Qx-Traceid", "trace-a"}})});
    ASSERT_EQ(start_new_session(record_call), error::code::ok);
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    // Nothing happens outside tick, however long the answer has been there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(call_count(), 0u);
    EXPECT_TRUE(config::session_id.empty());
    EXPECT_FALSE(std::filesystem::exists(ini_path));

    ASSERT_TRUE(tick_until([] { return call_count() == 1; }));
    const session_call call = calls.at(0);
    EXPECT_EQ(call.status, 201);
    EXPECT_TRUE(call.success);
    EXPECT_EQ(call.trace_id, "trace-a");
    EXPECT_EQ(call.session_id, "s-201");
    // The callback ran on the test's own thread, the one that called tick.
    EXPECT_EQ(call.thread, std::this_thread::get_id());
    EXPECT_STREQ(get_session_id(), "s-201");

    EXPECT_TRUE(config::get(config::enable_microprofile));
    EXPECT_TRUE(config::get(config::enable_crash_reporter));
    EXPECT_TRUE(config::get(config::store_dxdiag));
    EXPECT_TRUE(config::get(config::enable_cpu_profiling));
    EXPECT_TRUE(config::get(config::enable_gpu_profiling));
    EXPECT_TRUE(config::get(config::enable_memory_profiling));
    EXPECT_TRUE(config::get(config::enable_battery_profiling));
    EXPECT_EQ(config::get(config::fps), 20u);
    EXPECT_EQ(config::get(config::kps), 12u);
    EXPECT_EQ(config::get(config::total_seconds), 15u);
    EXPECT_FALSE(config::get(config::store_crash_video));
    EXPECT_EQ(config::subtitle_type, "key_code");

    // The ini file holds a UTF-8 byte-order mark, a [recorder] section and CRLF lines, with
    // store_video 0 because the answer set store_crash_video false; none of the profiling flags
    // are written.
    EXPECT_EQ(read_file(ini_path), "\xEF\xBB\xBF[recorder]\r\nfps = 20\r\nkps = 12\r\nstore_video = 0\r\n"
                                   "sub_type = key_code\r\ntotal_seconds = 15\r\n");
    EXPECT_EQ(config_get_fps(), 20u);
    EXPECT_STREQ(config_get_subtitle_type(), "key_code");
}

TEST_F(session_open_test, stand_in_session_grants_its_recording_settings)
{
    open_session();
    EXPECT_EQ(calls.at(0).status, 201);
    EXPECT_EQ(calls.at(0).session_id.size(), 32u);
    EXPECT_EQ(calls.at(0).trace_id, requests_to("POST", sessions_path).at(0).header("X-Qx-Traceid"));
    // Its 30 frames a second over 15 seconds exceed the frame ring: the length is kept.
    EXPECT_EQ(config_get_fps(), 20u);
    EXPECT_EQ(config_get_kps(), 20u);
    EXPECT_EQ(config_get_total_second(), 15u);
    EXPECT_TRUE(config_get_store_crash_video());
    EXPECT_TRUE(config_get_enable_crash_reporter());
}

TEST_F(session_open_test, failed_answers_change_no_setting_and_no_ini_key)
{
    // A full created answer cut off in the middle of its body reaches the callback as a network
    // error with status 0.
    testing::scripted_reply dropped = reply(201, full_answer);
    dropped.fault = testing::reply_fault::drop_mid_body;
    const std::string other_settings =
        R"({"session_id":"s-200","configurations":{"fps":1,"kps":1,"total_seconds":1,"subtitle":"other"}})";
    const std::string settings_without_id = R"({"configurations":{"fps":9,"enable_crashreporter":false}})";
    const struct {
        const char* name;
        testing::scripted_reply failure;
        std::int32_t status;
    } failures[] = {
        {"not retried", reply(400, R"({"errorCode":400})"), 400},
        {"storm", reply(503, "<html>Service Unavailable</html>"), 503},
        {"not the created status", reply(200, other_settings), 200},
        {"network error", dropped, 0},
        // A creation that names no session created none, whatever else its body holds.
        {"created without a session id", reply(201, settings_without_id), 201},
        {"created with an empty session id", reply(201, R"({"session_id":"","configurations":{"fps":9}})"), 201},
        {"created, an empty object", reply(201, "{}"), 201},
        {"created, an array", reply(201, "[]"), 201},
        {"created, null", reply(201, "null"), 201},
        {"created, not JSON", reply(201, "<html>proxy error</html>"), 201},
        {"created, nested too deep", reply(201, std::string(100000, '[') + std::string(100000, ']')), 201},
    };
    // Each failure is tried twice: once after full_answer has created a session and written the
    // ini file, and once as the first answer, with the ini file and the configuration set to fps 7
    // by hand.
    for (const bool earlier_session : {true, false}) {
        for (const auto& [name, failure, status] : failures) {
            SCOPED_TRACE(std::string(name) + (earlier_session ? ", after a created session" : ", first answer"));
            // Each round starts with no ini file and no scripts; the connection settings are
            // written again because reset_session_configuration clears them too.
            std::filesystem::remove(ini_path);
            server.clear_scripts();
            reset_session_configuration();
            config::base_url = server.base_url();
            config::namespace_ = "sample";
            config::game_version_id = "v1";
            config::api_key = "key-1";
            config::config_path = ini_path.string();
            if (earlier_session) {
                // The replies are served in order: the first open gets full_answer, the second
                // gets the failure.
                server.script("POST", sessions_path, {reply(201, full_answer), failure});
                clear_calls();
                open_session();
            } else {
                // As the ini file and the game left them before any answer.
                config::set(config::enable_crash_reporter, true);
                config::set(config::fps, 7);
                write_file(ini_path, "[recorder]\r\nfps = 7\r\n");
                server.script("POST", sessions_path, {failure});
            }
            // Snapshots taken before the failing answer, against which every check below is made.
            const std::string ini_before = read_file(ini_path);
            const std::string session_before = config::session_id;
            const std::uint32_t fps_before = config::get(config::fps);
            clear_calls();
            open_session();

            EXPECT_EQ(calls.at(0).status, status);
            EXPECT_FALSE(calls.at(0).success);
            EXPECT_EQ(calls.at(0).session_id, session_before);
            EXPECT_EQ(config::session_id, session_before);
            // Crash reporting is on in both branches, by full_answer or by hand, and the failure
            // must not turn it off, even where its body says false.
            EXPECT_TRUE(config::get(config::enable_crash_reporter));
            // Battery profiling is on only when full_answer was applied first.
            EXPECT_EQ(config::get(config::enable_battery_profiling), earlier_session);
            EXPECT_EQ(config::get(config::fps), fps_before);
            EXPECT_EQ(read_file(ini_path), ini_before);
            // The next run reads what the last created session, or the ini file, gave.
            EXPECT_EQ(config_get_fps(), earlier_session ? 20u : 7u);
        }
    }
}

TEST_F(session_open_test, unreachable_backend_reaches_the_callback_as_status_0)
{
    // Nothing listens on port 1, so the connection fails and the callback gets status 0.
    config::base_url = "http://127.0.0.1:1";
    open_session();
    EXPECT_EQ(calls.at(0).status, 0);
    EXPECT_FALSE(calls.at(0).success);
}

TEST_F(session_open_test, trace_header_is_the_last_one_whatever_its_letter_case)
{
    // When the header is repeated, the last value is used; a lower-case header name still matches;
    // with no trace header the id is empty.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> cases = {
        {{{"X-Qx-Traceid", "first"}, {"X-Qx-Traceid", "second"}}, "second"},
        {{{"x-qx-traceid", "lower"}}, "lower"},
        {{{"Content-Language", "en"}}, ""},
    };
    for (const auto& [headers, expected] : cases) {
        SCOPED_TRACE(expected);
        {
            std::lock_guard lock(calls_mutex);
            calls.clear();
        }
        server.clear_scripts();
        server.script("POST", sessions_path, {reply(201, R"({"session_id":"t"})", headers)});
        open_session();
        EXPECT_EQ(calls.at(0).trace_id, expected);
    }
}

TEST_F(session_open_test, hostile_answers_cannot_reshape_the_ini_file)
{
    // The existing file sets sub_type key_name and turns microprofile off in [profiling]; the
    // answer must not change either of them.
    write_file(ini_path, "[recorder]\r\nsub_type = key_name\r\n\r\n[profiling]\r\nenable_microprofile = 0\r\n");
    const std::string huge(1 << 20, 'x');
    // The answer carries path parts in its session id, fps at the largest 32-bit value, a negative
    // kps, a subtitle holding CRLF and a section header, and a 1 MiB string where total_seconds
    // should be a number.
    server.script("POST", sessions_path,
                  {reply(201, R"({"session_id":"../../etc","configurations":{"fps":4294967295,"kps":-3,)"
                              R"("subtitle":"a\r\n[profiling]\r\nenable_microprofile = 1\nfps = 1","total_seconds":")" +
                                  huge + R"("}})")});
    open_session();
    const std::string ini = read_file(ini_path);
    EXPECT_EQ(ini.find("enable_microprofile = 1"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("fps = 1\r"), std::string::npos) << ini;
    // As asserted here, fps 4294967295 ends up written as 30, kps -3 as 0 and the string
    // total_seconds as 0, and the injected subtitle leaves sub_type at key_name.
    EXPECT_NE(ini.find("fps = 30\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("kps = 0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("sub_type = key_name\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("total_seconds = 0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(read_ini_enable_microprofile(ini_path.string()), false);
    // The id itself is kept as the backend sent it.
    EXPECT_EQ(config::session_id, "../../etc");

    // The id goes into later URLs encoded, inside its own path segment.
    ASSERT_EQ(update_existing_session_with_external_user_id("u"), error::code::ok);
    ASSERT_TRUE(server.wait_for_requests(2, std::chrono::seconds(5)));
    // Each slash is encoded, so "../../etc" becomes "..%2F..%2Fetc" and stays within one segment.
    EXPECT_EQ(server.requests().at(1).path, sessions_path + "/..%2F..%2Fetc");
}

TEST_F(session_open_test, without_transport_nothing_is_sent_and_no_callback_comes)
{
    http_comm::shutdown();
    // With the transport shut down, both entry points fail with request_pool_missing as they are
    // called; no callback runs and no request is sent.
    EXPECT_EQ(start_new_session(record_call), error::code::request_pool_missing);
    EXPECT_EQ(start_new_session_on_editor(record_call), error::code::request_pool_missing);
    EXPECT_EQ(call_count(), 0u);
    EXPECT_EQ(server.request_count(), 0u);
}

} // namespace
} // namespace corvanta::test_support
