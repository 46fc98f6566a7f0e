// What a game sees right after loading the library, before any call has changed anything.
#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

namespace corvanta {
namespace {

// Text getters must answer an empty string rather than null, because EXPECT_STREQ treats a null
// pointer as different from "". Flags must answer false and the counters 0.
TEST(load_state, every_getter_answers_empty_zero_or_false)
{
    for (const char* text : {config_get_api_key(), config_get_base_url(), config_get_build_id(),
                             config_get_config_path(), config_get_crash_folder(), config_get_crash_guid(),
                             config_get_game_version_id(), config_get_iam_url(), config_get_namespace(),
                             config_get_project_id(), config_get_release_json_url(), config_get_sdk_download_url(),
                             config_get_subtitle_type(), get_session_id()}) {
        EXPECT_STREQ(text, "");
    }
    for (const bool flag : {config_get_enable_basic_profiling(), config_get_enable_cpu_profiling(),
                            config_get_enable_crash_reporter(), config_get_enable_gpu_profiling(),
                            config_get_enable_hardware_info_gathering(), config_get_enable_memory_profiling(),
                            config_get_store_dxdiag(), config_get_store_crash_video()}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_EQ(config_get_fps(), 0u);
    EXPECT_EQ(config_get_kps(), 0u);
    EXPECT_EQ(config_get_total_second(), 0u);
    // An untouched configuration does not pass validation.
    EXPECT_FALSE(validate_config());
    // The version is the one getter with a fixed, non-empty answer at load.
    EXPECT_STREQ(info_get_version(), "2.20.0");
}

// Before init_module, each call on a missing service reports which service is missing instead of
// failing; the tick calls have no result and only have to return.
TEST(load_state, services_are_missing_before_init_module)
{
    EXPECT_EQ(suspend_shared_mem(), error::code::shared_memory_missing);
    EXPECT_EQ(continue_shared_mem(), error::code::shared_memory_missing);
    EXPECT_EQ(stop_recording(), error::code::shared_memory_missing);
    EXPECT_EQ(update_key_input(1, true), error::code::shared_memory_missing);
    EXPECT_EQ(update_additional_info("a", "b"), error::code::shared_memory_missing);
    EXPECT_STREQ(get_additional_info_value("a"), "");
    EXPECT_EQ(stop_profiling(), error::code::profiler_missing);
    EXPECT_EQ(update_profiling_basic_data(1, 2, 3), error::code::profiler_missing);
    // Unlike stop_profiling, start_profiling and set_http_proxy answer ok with no service behind
    // them.
    EXPECT_EQ(start_profiling(), error::code::ok);
    EXPECT_EQ(clear_pending_tasks(), error::code::request_pool_missing);
    EXPECT_EQ(set_http_proxy("http://127.0.0.1:3128"), error::code::ok);
    EXPECT_EQ(start_new_session(nullptr), error::code::request_pool_missing);
    engine_tick(0.016f);
    tick(0.016f);
    // A stop with nothing started answers ok, and so does a second one.
    EXPECT_EQ(shutdown_module(), error::code::ok);
    EXPECT_EQ(shutdown_module(), error::code::ok);
}

} // namespace
} // namespace corvanta
