// Module start and stop against the real services: which ones exist, which are kept and which are fresh.
#include "backend/curl_transport.h"
#include "capture/d3d11_recorder.h"
#include "capture/d3d12_recorder.h"
#include "capture/profiler/windows_profiler.h"
#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "sysinfo/hardware_info.h"
#include "sysinfo/hardware_info_mutex.h"

#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace corvanta {
namespace {

using error::code;
using block_manager = singleton<shared_mem::windows_impl>;
using profiler_service = singleton<profiler::windows_profiler>;

// A test may leave a started module, recorders for bytes 0, 1 or 7, and a changed graphics byte;
// TearDown clears all of these so that the next test starts without them, even after a failed
// assertion.
class module_lifecycle : public ::testing::Test {
protected:
    void TearDown() override
    {
        shutdown_module();
        for (std::uint8_t api : {0, 1, 7}) {
            crash_video::release_recorder(api);
        }
        config::set(config::graphics_api_setting, 0);
    }
};

TEST_F(module_lifecycle, a_second_start_keeps_the_services_and_adds_the_recorder_of_the_new_byte)
{
    ASSERT_EQ(init_module(graphics_api::d3d11), code::ok);
    // Weak pointers watch the services without holding them, so expired() later tells whether a
    // service was destroyed, and lock() compares identity after a second start.
    const std::weak_ptr block = block_manager::get();
    const std::weak_ptr d3d11 = singleton<crash_video::d3d11_recorder>::get();
    const std::weak_ptr profiler = profiler_service::get();
    ASSERT_FALSE(block.expired());
    ASSERT_FALSE(d3d11.expired());
    ASSERT_FALSE(profiler.expired());
    EXPECT_FALSE(singleton<crash_video::d3d12_recorder>::get());
    EXPECT_FALSE(singleton<crash_video::null_recorder>::get());

    // A second start with the same API answers ok and hands back the very same objects, not fresh
    // ones.
    ASSERT_EQ(init_module(graphics_api::d3d11), code::ok);
    EXPECT_EQ(block_manager::get(), block.lock());
    EXPECT_EQ(singleton<crash_video::d3d11_recorder>::get(), d3d11.lock());
    EXPECT_EQ(profiler_service::get(), profiler.lock());

    // Only the low byte counts: 0x101 is Direct3D 12.
    ASSERT_EQ(init_module(static_cast<graphics_api>(0x101)), code::ok);
    // The byte is stored as 1, a D3D12 recorder joins the D3D11 one, and the block manager stays
    // the same object.
    EXPECT_EQ(config::get(config::graphics_api_setting), 1);
    EXPECT_TRUE(singleton<crash_video::d3d12_recorder>::get());
    EXPECT_EQ(block_manager::get(), block.lock());

    EXPECT_EQ(set_http_proxy(nullptr), code::ok) << "a null proxy is dropped";

    EXPECT_EQ(shutdown_module(), code::ok);
    EXPECT_TRUE(block.expired());
    EXPECT_TRUE(profiler.expired());
    EXPECT_FALSE(singleton<crash_video::d3d12_recorder>::get()) << "the recorder of the stored byte goes";
    EXPECT_TRUE(d3d11.expired()) << "a recorder of an earlier start goes too";
    EXPECT_EQ(suspend_shared_mem(), code::shared_memory_missing);
    EXPECT_EQ(stop_profiling(), code::profiler_missing);
    EXPECT_EQ(clear_pending_tasks(), code::request_pool_missing);

    ASSERT_EQ(init_module(static_cast<graphics_api>(7)), code::ok);
    EXPECT_TRUE(block_manager::get()) << "a stopped module starts again with fresh services";
    EXPECT_TRUE(singleton<crash_video::null_recorder>::get());
}

// A shared_ptr taken from the singleton before the stop keeps the object alive: after the stop
// get() answers empty, yet the object lives until its last copy is reset.
TEST_F(module_lifecycle, a_copy_held_by_an_export_outlives_the_stop)
{
    ASSERT_EQ(init_module(graphics_api::d3d11), code::ok);
    auto held = block_manager::get();
    const std::weak_ptr block = held;
    EXPECT_EQ(shutdown_module(), code::ok);
    EXPECT_FALSE(block_manager::get());
    EXPECT_FALSE(block.expired());
    held.reset();
    EXPECT_TRUE(block.expired());
}

TEST_F(module_lifecycle, the_stop_releases_the_recorder_of_every_start)
{
    // Three starts with three different bytes leave one recorder of each kind, and a single stop
    // must release all three, not only the recorder for the byte stored last.
    for (const auto api : {graphics_api::d3d12, static_cast<graphics_api>(7), graphics_api::d3d11}) {
        ASSERT_EQ(init_module(api), code::ok);
    }
    const std::weak_ptr d3d11 = singleton<crash_video::d3d11_recorder>::get();
    const std::weak_ptr d3d12 = singleton<crash_video::d3d12_recorder>::get();
    const std::weak_ptr null = singleton<crash_video::null_recorder>::get();
    ASSERT_FALSE(d3d12.expired());
    ASSERT_FALSE(null.expired());

    EXPECT_EQ(shutdown_module(), code::ok);
    EXPECT_TRUE(d3d11.expired());
    EXPECT_TRUE(d3d12.expired()) << "it would keep the block published, and the helper running";
    EXPECT_TRUE(null.expired());
}

// The gathering is held at its start by the lock it takes for its whole run, so the stop can be seen
// waiting for it. A gathering happens once per process: this is the only test here that starts one.
TEST_F(module_lifecycle, the_stop_joins_a_gathering_after_the_game_cleared_the_setting)
{
    if (hardware_info_gathered()) {
        GTEST_SKIP() << "this process has had its one gathering (a repeated run)";
    }
    ASSERT_EQ(init_module(graphics_api::d3d11), code::ok);
    // Taking the gathering's lock before starting it makes the gathering block at its first step
    // until the unlock, so the stop has something to wait for.
    std::unique_lock gathering_held(hardware_info_mutex);
    // What init_module starts while the setting is on; the game has cleared it since.
    ASSERT_FALSE(config::get(config::enable_hardware_info_gathering));
    // Started by hand because the setting is off, which gives the state of a gathering that
    // init_module began while the setting was still on.
    start_hardware_info_gathering();

    // The stop runs on its own thread, so this thread can see it still blocked after 300 ms before
    // releasing the lock.
    auto stopped = std::async(std::launch::async, [] { return shutdown_module(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the stop returned while the gathering was still running";
    gathering_held.unlock();
    EXPECT_EQ(stopped.get(), code::ok);
    EXPECT_TRUE(hardware_info_gathered()) << "the stop returned before the gathering ended";
}

// Passed to set_global_init_for_testing; whatever flags it is called with, it answers
// CURLE_FAILED_INIT.
CURLcode failing_global_init(long)
{
    return CURLE_FAILED_INIT;
}

TEST_F(module_lifecycle, without_libcurl_the_start_stops_at_the_transport)
{
    // Byte 7 is set first so that the checks can see the failed d3d12 start never wrote its own
    // byte.
    config::set(config::graphics_api_setting, 7);
    http_comm_impl::curl::set_global_init_for_testing(&failing_global_init);
    const code started = init_module(graphics_api::d3d12);
    // The hook is cleared before any check, so later tests in this process get libcurl's real
    // global init.
    http_comm_impl::curl::set_global_init_for_testing(nullptr);

    EXPECT_EQ(started, code::curl_init_failed);
    EXPECT_EQ(config::get(config::graphics_api_setting), 7) << "the byte keeps its old value";
    // A start that fails at the transport leaves no block manager, recorder or profiler behind,
    // and a stop after it still answers ok.
    EXPECT_FALSE(block_manager::get());
    EXPECT_FALSE(singleton<crash_video::d3d12_recorder>::get());
    EXPECT_FALSE(profiler_service::get());
    EXPECT_EQ(suspend_shared_mem(), code::shared_memory_missing);
    EXPECT_EQ(stop_profiling(), code::profiler_missing);
    EXPECT_EQ(shutdown_module(), code::ok);
}

} // namespace
} // namespace corvanta
