// A running transport talking to the backend stand-in with its session routes, a scratch folder for
// the library's ini file, and the configuration put back between tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "testing/fixtures/tick_until.h"
#include "core/config.h"
#include "core/utilities.h"
#include "testing/backend_stand_in/backend_stand_in.h"
#include "testing/backend_stand_in/session_routes.h"

namespace corvanta::test_support {

using testing::tick_until;

// The route a new session is posted to, built from namespace "sample" and version "v1" as SetUp
// writes them; updates go to this path plus "/" and the session id.
inline const std::string sessions_path = "/profiling/public/namespaces/sample/versions/v1/sessions";

inline void reset_session_configuration()
{
    // Each text setting is cleared, each listed flag turned off and each number set to 0, so that
    // no value from one test leaks into the next; the fixture calls this both before and after
    // every test, and looping tests call it between rounds.
    for (std::string* text : {&config::api_key, &config::base_url, &config::namespace_, &config::game_version_id,
                              &config::build_id, &config::config_path, &config::release_json_url,
                              &config::session_id, &config::external_user_id, &config::distribution_platform_name,
                              &config::subtitle_type, &config::rendering_gpu_name, &config::gpu_ver}) {
        text->clear();
    }
    for (auto* flag : {&config::enable_sdk, &config::enable_microprofile, &config::enable_crash_reporter,
                       &config::store_dxdiag, &config::store_crash_video, &config::enable_cpu_profiling,
                       &config::enable_gpu_profiling, &config::enable_memory_profiling,
                       &config::enable_battery_profiling}) {
        config::set(*flag, false);
    }
    for (auto* number : {&config::fps, &config::kps, &config::total_seconds}) {
        config::set(*number, 0);
    }
    config::set(config::graphics_api_setting, 0);
}

inline std::string read_file(const std::filesystem::path& path)
{
    // Binary mode keeps "\r\n" and a byte-order mark as they are, so tests compare the ini file
    // byte for byte; a file that does not exist reads as an empty string because the stream fails
    // at once.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncating replaces whatever an earlier round left in the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// Builds a scripted reply from a status alone when body and headers are not needed.
inline testing::scripted_reply reply(int status, std::string body = {},
                                     std::vector<std::pair<std::string, std::string>> headers = {})
{
    testing::scripted_reply answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    return answer;
}

class session_test : public ::testing::Test {
protected:
    // Resets before adding routes and starting the server so that no setting left by an earlier
    // test is seen; the connection settings are then written and the transport started last, so
    // init sees this test's base URL, ini path and key. A failed ASSERT here ends the test before
    // its body runs.
    void SetUp() override
    {
        reset_session_configuration();
        testing::add_session_routes(server);
        server.start();
        // A fresh GUID in the folder name gives each test its own ini file, so no test reads
        // another's.
        folder = std::filesystem::temp_directory_path() / ("corvanta_sessions_" + make_guid_string(false));
        std::filesystem::create_directories(folder);
        ini_path = folder / "corvanta.ini";
        config::base_url = server.base_url();
        config::namespace_ = "sample";
        config::game_version_id = "v1";
        config::api_key = "key-1";
        config::config_path = ini_path.string();
        ASSERT_EQ(http_comm::init(), error::code::ok);
    }

    void TearDown() override
    {
        http_comm::shutdown();
        server.stop();
        // The error_code overload keeps a folder that is already gone, or cannot be removed, from
        // throwing in teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        reset_session_configuration();
    }


    // Ticks for a while so that anything still due arrives; for checking that nothing more comes.
    static void tick_for(std::chrono::milliseconds span)
    {
        // The predicate is never true, so tick_until always runs the whole span.
        tick_until([] { return false; }, span);
    }

    std::vector<testing::recorded_request> requests_to(const std::string& method, const std::string& path_start) const
    {
        std::vector<testing::recorded_request> found;
        for (const auto& request : server.requests()) {
            // rfind with position 0 is a prefix test, so "/sessions" also matches
            // "/sessions/s-201".
            if (request.method == method && request.path.rfind(path_start, 0) == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

    testing::backend_stand_in server;
    std::filesystem::path folder;
    std::filesystem::path ini_path;
};

} // namespace corvanta::test_support
