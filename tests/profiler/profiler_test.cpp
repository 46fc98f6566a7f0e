#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "capture/profiler/process_sampler.h"
#include "capture/profiler/windows_profiler.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/backend_stand_in/backend_stand_in.h"
#include "testing/fixtures/tick_until.h"

#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace corvanta::profiler {
namespace {

using namespace std::chrono_literals;
using testing::tick_until;

// Every flag defaults to off and apply writes all four, so a test names only the flags it wants on
// and the rest are switched off.
struct profiling_flags {
    bool cpu = false, gpu = false, memory = false, battery = false;
    void apply() const
    {
        config::set(config::enable_cpu_profiling, cpu);
        config::set(config::enable_gpu_profiling, gpu);
        config::set(config::enable_memory_profiling, memory);
        config::set(config::enable_battery_profiling, battery);
    }
};

class profiler_test : public ::testing::Test {
protected:
    // Config is process-wide, so flags are switched off after each test to keep them out of the
    // next one.
    void TearDown() override { profiling_flags{}.apply(); }
};

TEST_F(profiler_test, body_is_compact_json_in_member_order)
{
    // The expected body shows the rules: the quote in the session ID is escaped, frame members
    // come in alphabetical order, floats keep a ".0", integers do not, and a default frame writes
    // zeros.
    profiling_data record;
    record.session_id = "s\"1";
    record.timestamp_start = "2024-05-01T09:03:07.045Z";
    record.frames.push_back({0, 12.5f, 500.0f, 3.5f, 2048});
    record.frames.push_back({});
    EXPECT_EQ(record.to_json(),
              R"({"session_id":"s\"1","timestamp_start":"2024-05-01T09:03:07.045Z","tick_start":0,"functions":[],)"
              R"("frames":[{"battery":0,"cpu":12.5,"frametime":500.0,"gpu":3.5,"memory":2048,"variables":[]},)"
              R"({"battery":0,"cpu":0.0,"frametime":0.0,"gpu":0.0,"memory":0,"variables":[]}]})");
}

TEST_F(profiler_test, frames_follow_the_profiling_flags)
{
    // The second argument is the upload period, as the in-flight limit test below relies on it.
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 0u) << "no flag, no frame";

    profiling_flags{.gpu = true}.apply();
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "frames are collected before any start";
    // stop empties the collected frames, but collection goes on, because it depends only on the
    // flags.
    profiler->stop();
    EXPECT_EQ(profiler->collected_frames(), 0u);
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "and after a stop";
}

TEST_F(profiler_test, cpu_share_is_of_the_whole_machine)
{
    // The four times are the process start, two CPU-time amounts and the current time, in ticks of
    // 100 ns. The first sample gives (15 + 5) s of CPU over (110 - 100) s on 8 processors: 20 /
    // (10 * 8) * 100 = 25 %.
    process_sampler sampler(8, 1000ms);
    // Two processors busy for the whole 10 s life of the process: 20 s of CPU in 10 s on 8 processors.
    constexpr std::uint64_t second = 10'000'000;
    sampler.apply_times({100 * second, 15 * second, 5 * second, 110 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 25.0f, 0.001f);

    // No CPU time passed: nothing changes, the next sample spans the longer interval.
    sampler.apply_times({100 * second, 15 * second, 5 * second, 112 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 25.0f, 0.001f);
    // The CPU time grows from 20 s to 24 s while the clock moves from 110 s to 114 s, the last
    // time it changed: 4 / (4 * 8) * 100 = 12.5 %.
    sampler.apply_times({100 * second, 15 * second, 9 * second, 114 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 12.5f, 0.001f);
}

TEST_F(profiler_test, a_processor_count_of_zero_gives_a_finite_share)
{
    // With zero processors the share must not come from a division by zero.
    process_sampler sampler(0, 1000ms);
    sampler.apply_times({0, 10, 10, 100});
    EXPECT_TRUE(std::isfinite(sampler.cpu_percentage()));
}

TEST_F(profiler_test, sampler_measures_this_process)
{
    // One processor and a 20 ms interval: the volatile counter keeps the 300 ms busy loop from
    // being optimised away, so the sampler's own thread sees this thread's CPU time.
    process_sampler sampler(1, 20ms);
    sampler.start();
    const auto until = std::chrono::steady_clock::now() + 300ms;
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until) {
        spin = spin + 1;
    }
    sampler.stop();
    EXPECT_GT(sampler.working_set(), 0u);
    EXPECT_GT(sampler.cpu_percentage(), 0.0f);
}

class profiler_upload_test : public profiler_test {
protected:
    void SetUp() override
    {
        server.start();
        config::base_url = server.base_url();
        config::namespace_ = "space";
        config::game_version_id = "v1";
        config::api_key = "key";
        ASSERT_EQ(http_comm::init(), error::code::ok);
    }
    void TearDown() override
    {
        // The transport goes down before the server it talks to, and only then are the flags
        // reset.
        http_comm::shutdown();
        server.stop();
        profiler_test::TearDown();
    }


    testing::backend_stand_in server;
    // The route is built from the namespace and version set in SetUp.
    const std::string route = "/data/public/namespaces/space/versions/v1";
};

TEST_F(profiler_upload_test, uploads_collected_frames_one_upload_at_a_time)
{
    profiling_flags{.gpu = true}.apply();
    server.script("PUT", route, {{204}});
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->start("session-1");
    // A first argument of 0.5 s shows up in the body as a frametime of 500.0 ms, next to gpu 3.5.
    profiler->update_basic_data(0.5f, 3.5f, 0);

    profiler->upload_pass();
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.path, route);
    EXPECT_EQ(sent.header("Authorization"), "Bearer key");
    // The request carries the API key as a bearer token and no Accept header.
    EXPECT_FALSE(sent.has_header("Accept"));
    EXPECT_NE(sent.body.find(R"("session_id":"session-1")"), std::string::npos);
    EXPECT_NE(sent.body.find(R"({"battery":0,"cpu":0.0,"frametime":500.0,"gpu":3.5,"memory":0,"variables":[]})"),
              std::string::npos)
        << sent.body;
    // A pass moves the collected frames into its body, leaving none behind.
    EXPECT_EQ(profiler->collected_frames(), 0u);

    // Until the answer has been delivered through tick, the next pass sends nothing and drops its frames.
    profiler->update_basic_data(0.25f, 1, 0);
    std::this_thread::sleep_for(100ms);
    profiler->upload_pass();
    EXPECT_EQ(profiler->collected_frames(), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.request_count(), 1u);

    // tick_until pumps tick until the answer's callback clears the in-flight state; only then does
    // the next pass send.
    ASSERT_TRUE(tick_until([&] { return !profiler->is_upload_in_flight(); }));
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(2, 5s));
    profiler->stop();
}

TEST_F(profiler_upload_test, upload_thread_sends_every_period_and_stops_promptly)
{
    server.script("PUT", route, {{204}});
    // After start, the profiler's own thread sends every 50 ms with no upload_pass call; with no
    // flag on, its first body has an empty frames array.
    auto profiler = std::make_shared<windows_profiler>(20ms, 50ms);
    profiler->start("session-2");
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    EXPECT_NE(server.requests().front().body.find(R"("frames":[])"), std::string::npos) << "no flag, no frames";

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(profiler->stop(), error::code::ok);
    // stop must end that thread within 500 ms rather than waiting out the full period.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

TEST_F(profiler_upload_test, an_upload_that_cannot_be_queued_does_not_block_later_ones)
{
    // With the transport shut down the pass cannot queue its request; it must not mark an upload
    // in flight, or every later pass would be held back.
    http_comm::shutdown();
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->upload_pass();
    EXPECT_FALSE(profiler->is_upload_in_flight());
    ASSERT_EQ(http_comm::init(), error::code::ok);
    server.script("PUT", route, {{204}});
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(1, 5s));
}

TEST_F(profiler_test, values_json_cannot_hold_are_written_as_zero_and_the_body_stays_valid)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float cpu, frametime, gpu;
    } cases[] = {{nan, 1, 2}, {1, nan, 2}, {1, 2, nan}, {infinity, -infinity, infinity}, {1, infinity, -nan}};
    for (const auto& values : cases) {
        profiling_data record;
        record.frames.push_back({0, values.cpu, values.frametime, values.gpu, 7});
        record.frames.push_back({0, 1.5f, 2.5f, 3.5f, 8});
        rapidjson::Document parsed;
        // Parsing with rapidjson proves the body stays valid JSON even when a value cannot be
        // written as a JSON number.
        parsed.Parse(record.to_json().c_str());
        ASSERT_FALSE(parsed.HasParseError()) << record.to_json();
        const auto& frames = parsed["frames"].GetArray();
        ASSERT_EQ(frames.Size(), 2u) << "the frames after the bad value are kept";
        // A non-finite value is expected as 0.0, a finite one as itself.
        const auto written = [](float given) {
            return std::isfinite(given) ? static_cast<double>(given) : 0.0;
        };
        EXPECT_EQ(frames[0]["cpu"].GetDouble(), written(values.cpu));
        EXPECT_EQ(frames[0]["frametime"].GetDouble(), written(values.frametime));
        EXPECT_EQ(frames[0]["gpu"].GetDouble(), written(values.gpu));
        EXPECT_EQ(frames[1]["gpu"].GetDouble(), 3.5);
    }
}

TEST_F(profiler_test, frames_collected_without_uploads_are_capped)
{
    profiling_flags{.gpu = true}.apply();
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    // 500 frames past the cap are offered, and collection must stop at exactly
    // max_collected_frames.
    for (std::size_t frame = 0; frame < windows_profiler::max_collected_frames + 500; ++frame) {
        profiler->update_basic_data(0.016f, 1, 0);
    }
    EXPECT_EQ(profiler->collected_frames(), windows_profiler::max_collected_frames);
}

// The server takes the request but never replies, so the upload stays in flight until something
// gives it up.
testing::scripted_reply unanswered()
{
    testing::scripted_reply reply;
    reply.fault = testing::reply_fault::never_answer;
    return reply;
}

TEST_F(profiler_upload_test, an_upload_dropped_by_clear_pending_tasks_no_longer_holds_back_the_next_after_a_start)
{
    server.script("PUT", route, {unanswered(), {204}});
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->upload_pass();
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    // clear_pending_tasks drops the unanswered upload, so its callback never arrives to clear the
    // in-flight state.
    ASSERT_EQ(http_comm::clear_pending_tasks(), error::code::ok);

    // start clears the in-flight state left by the dropped upload, so the next pass sends the
    // second request.
    profiler->start("session-3");
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(2, 5s));
    profiler->stop();
}

TEST_F(profiler_upload_test, an_upload_whose_answer_never_comes_is_given_up_after_its_limit)
{
    server.script("PUT", route, {unanswered(), {204}});
    constexpr auto period = 5ms;
    auto profiler = std::make_shared<windows_profiler>(1000ms, period);
    profiler->upload_pass();
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    ASSERT_EQ(http_comm::clear_pending_tasks(), error::code::ok);

    profiler->upload_pass();
    // Without a start the dropped upload still counts as in flight, so this pass sends nothing.
    EXPECT_TRUE(profiler->is_upload_in_flight()) << "the limit has not passed yet";
    // After in_flight_limit upload periods plus a 50 ms margin, the pass gives up on the old
    // upload and sends again.
    std::this_thread::sleep_for(windows_profiler::in_flight_limit * period + 50ms);
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(2, 5s));
}

// Without a transport the answer is queued before the send returns, so a tick on another thread can
// deliver it at once: it must still end that very upload.
TEST_F(profiler_upload_test, an_answer_delivered_before_the_send_returns_ends_its_upload)
{
    http_comm::shutdown();
    // Forcing curl's global init to fail makes init return curl_init_failed and leaves no
    // transport; the hook is cleared again so later inits use the real call.
    http_comm_impl::curl::set_global_init_for_testing([](long) { return CURLE_FAILED_INIT; });
    ASSERT_EQ(http_comm::init(), error::code::curl_init_failed);
    http_comm_impl::curl::set_global_init_for_testing(nullptr);

    std::atomic<bool> ticking{true};
    // This thread calls tick as fast as it can, standing in for a game loop that delivers answers
    // while the send is still returning.
    std::thread game_loop([&] {
        while (ticking.load()) {
            http_comm::tick();
        }
    });
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    int stuck = 0;
    // Up to 3000 passes, each given 2 s to leave the in-flight state; the loop stops at the first
    // pass still stuck.
    for (int pass = 0; pass < 3000 && stuck == 0; ++pass) {
        profiler->upload_pass();
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (profiler->is_upload_in_flight() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        stuck += profiler->is_upload_in_flight() ? 1 : 0;
    }
    ticking.store(false);
    game_loop.join();
    EXPECT_EQ(stuck, 0);
}

TEST_F(profiler_upload_test, exports_reach_the_profiler_only_while_it_exists)
{
    // Before any start each export reports profiler_missing.
    EXPECT_EQ(stop_profiling(), error::code::profiler_missing);
    EXPECT_EQ(update_profiling_basic_data(0.1f, 0, 0), error::code::profiler_missing);
    EXPECT_EQ(store_profiling_data("m", nullptr, 0, nullptr, 0), error::code::profiler_missing);
    EXPECT_EQ(start_profiling(), error::code::ok);
}

} // namespace
} // namespace corvanta::profiler

namespace corvanta::profiler {
namespace {

TEST_F(profiler_upload_test, a_created_session_starts_the_profiler_with_its_targets)
{
    config::set(config::enable_sdk, true);
    server.script("POST", "/profiling/public/namespaces/space/versions/v1/sessions",
                  {{201, R"({"session_id":"s-42","pdb_age":7,"public_module":"game.exe",)"
                         R"("configurations":{"enable_microprofile":true,"enable_cpu_profiling":true}})"}});
    const auto profiler = singleton<windows_profiler>::instance();
    bool answered = false;
    // The callback is a lambda without captures, so it can reach the flag only through a static.
    static bool* answered_flag = nullptr;
    answered_flag = &answered;
    ASSERT_EQ(start_new_session([](const callback_http_response&, const char*) { *answered_flag = true; }),
              error::code::ok);
    // The answer reaches the callback only through tick, so tick_until pumps it.
    ASSERT_TRUE(tick_until([&] { return answered; }));
    // The backend's pdb_age and public_module become the profiler's targets.
    EXPECT_EQ(profiler->targets().pdb_age, 7u);
    EXPECT_EQ(profiler->targets().public_module, "game.exe");

    profiler->update_basic_data(0.016f, 0, 0);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "the backend's cpu flag turned frame collection on";
    singleton<windows_profiler>::reset();
    config::set(config::enable_sdk, false);
    // The singleton and the settings this test and the backend turned on are reset here;
    // enable_cpu_profiling is switched off by TearDown.
    config::set(config::enable_microprofile, false);
}

} // namespace
} // namespace corvanta::profiler
