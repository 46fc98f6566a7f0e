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

#include <cmath>
#include <thread>

namespace corvanta::profiler {
namespace {

using namespace std::chrono_literals;
using testing::tick_until;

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
    void TearDown() override { profiling_flags{}.apply(); }
};

TEST_F(profiler_test, body_is_compact_json_in_member_order)
{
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
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 0u) << "no flag, no frame";

    profiling_flags{.gpu = true}.apply();
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "frames are collected before any start";
    profiler->stop();
    EXPECT_EQ(profiler->collected_frames(), 0u);
    profiler->update_basic_data(0.5f, 3.5f, 1.0f);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "and after a stop";
}

TEST_F(profiler_test, cpu_share_is_of_the_whole_machine)
{
    process_sampler sampler(8, 1000ms);
    // Two processors busy for the whole 10 s life of the process: 20 s of CPU in 10 s on 8 processors.
    constexpr std::uint64_t second = 10'000'000;
    sampler.apply_times({100 * second, 15 * second, 5 * second, 110 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 25.0f, 0.001f);

    // No CPU time passed: nothing changes, the next sample spans the longer interval.
    sampler.apply_times({100 * second, 15 * second, 5 * second, 112 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 25.0f, 0.001f);
    sampler.apply_times({100 * second, 15 * second, 9 * second, 114 * second});
    EXPECT_NEAR(sampler.cpu_percentage(), 12.5f, 0.001f);
}

TEST_F(profiler_test, a_processor_count_of_zero_gives_a_finite_share)
{
    process_sampler sampler(0, 1000ms);
    sampler.apply_times({0, 10, 10, 100});
    EXPECT_TRUE(std::isfinite(sampler.cpu_percentage()));
}

TEST_F(profiler_test, sampler_measures_this_process)
{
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
        http_comm::shutdown();
        server.stop();
        profiler_test::TearDown();
    }


    testing::backend_stand_in server;
    const std::string route = "/data/public/namespaces/space/versions/v1";
};

TEST_F(profiler_upload_test, uploads_collected_frames_one_upload_at_a_time)
{
    profiling_flags{.gpu = true}.apply();
    server.script("PUT", route, {{204}});
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->start("session-1");
    profiler->update_basic_data(0.5f, 3.5f, 0);

    profiler->upload_pass();
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.path, route);
    EXPECT_EQ(sent.header("Authorization"), "Bearer key");
    EXPECT_FALSE(sent.has_header("Accept"));
    EXPECT_NE(sent.body.find(R"("session_id":"session-1")"), std::string::npos);
    EXPECT_NE(sent.body.find(R"({"battery":0,"cpu":0.0,"frametime":500.0,"gpu":3.5,"memory":0,"variables":[]})"),
              std::string::npos)
        << sent.body;
    EXPECT_EQ(profiler->collected_frames(), 0u);

    // Until the answer has been delivered through tick, the next pass sends nothing and drops its frames.
    profiler->update_basic_data(0.25f, 1, 0);
    std::this_thread::sleep_for(100ms);
    profiler->upload_pass();
    EXPECT_EQ(profiler->collected_frames(), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.request_count(), 1u);

    ASSERT_TRUE(tick_until([&] { return !profiler->is_upload_in_flight(); }));
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(2, 5s));
    profiler->stop();
}

TEST_F(profiler_upload_test, upload_thread_sends_every_period_and_stops_promptly)
{
    server.script("PUT", route, {{204}});
    auto profiler = std::make_shared<windows_profiler>(20ms, 50ms);
    profiler->start("session-2");
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    EXPECT_NE(server.requests().front().body.find(R"("frames":[])"), std::string::npos) << "no flag, no frames";

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(profiler->stop(), error::code::ok);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

TEST_F(profiler_upload_test, an_upload_that_cannot_be_queued_does_not_block_later_ones)
{
    http_comm::shutdown();
    auto profiler = std::make_shared<windows_profiler>(1000ms, 10000ms);
    profiler->upload_pass();
    EXPECT_FALSE(profiler->is_upload_in_flight());
    ASSERT_EQ(http_comm::init(), error::code::ok);
    server.script("PUT", route, {{204}});
    profiler->upload_pass();
    EXPECT_TRUE(server.wait_for_requests(1, 5s));
}

TEST_F(profiler_upload_test, exports_reach_the_profiler_only_while_it_exists)
{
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
    static bool* answered_flag = nullptr;
    answered_flag = &answered;
    ASSERT_EQ(start_new_session([](const callback_http_response&, const char*) { *answered_flag = true; }),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return answered; }));
    EXPECT_EQ(profiler->targets().pdb_age, 7u);
    EXPECT_EQ(profiler->targets().public_module, "game.exe");

    profiler->update_basic_data(0.016f, 0, 0);
    EXPECT_EQ(profiler->collected_frames(), 1u) << "the backend's cpu flag turned frame collection on";
    singleton<windows_profiler>::reset();
    config::set(config::enable_sdk, false);
    config::set(config::enable_microprofile, false);
}

} // namespace
} // namespace corvanta::profiler
