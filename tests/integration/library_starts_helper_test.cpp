// The library's helper monitor starts the real corvanta_helper (null renderer) and both sides work on one
// block: the crash hand-over, the stop request while crash video is off, and the block going inactive.
#include "capture/crash_handler.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "core/utilities.h"
#include "platform/shared_memory.h"
#include "testing/fixtures/environment.h"
#include "testing/fixtures/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using manager = singleton<shared_mem::windows_impl>;

using testing::wait_until;
using testing::user_profile_variable;

// The file is read in binary mode so the helper's CR LF line ends reach has_line unchanged; a file
// that cannot be opened yields an empty string, which makes the checks below fail instead of
// throwing.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The helper writes its log as a text file: lines end in CR LF.
bool has_line(const std::string& text, const std::string& message)
{
    // The leading "] " and trailing "\r\n" make the message match only a whole log line after its
    // bracketed prefix: "Saving Logs...DONE!" matches "...] Saving Logs...DONE!\r\n" but not a
    // line that merely starts with it.
    return text.find("] " + message + "\r\n") != std::string::npos;
}

// Each test starts with the monitor running and the real helper attached to this process's block
// and having ticked once.
class library_with_real_helper : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh GUID-named home per test keeps log lines left by earlier runs from satisfying
        // has_line.
        home = fs::temp_directory_path() / ("corvanta_home_" + make_guid_string(false));
        fs::create_directories(home);
        if (const char* previous = std::getenv(user_profile_variable)) {
            previous_home = previous;
        }
        // The helper inherits the game's environment: its log goes under this folder.
        testing::set_environment(user_profile_variable, home.string());

        // These settings are in place before the manager is taken from the singleton below and
        // before the first engine_tick.
        config::set(config::enable_sdk, true);
        config::set(config::store_crash_video, true);
        config::set(config::fps, 20);
        config::set(config::kps, 10);
        config::set(config::total_seconds, 2);
        config::set(config::pid, testing::current_process_id());
        config::set(config::graphics_api_setting, 2); // no recorder: the helper runs its null renderer
        config::config_path.clear();
        config::corvanta_helper_path = CORVANTA_HELPER_PATH;

        shared_memory = manager::instance();
        platform::shared_memory_status status;
        // The test opens the manager's block a second time, by its name, so it can read the
        // helper's fields directly.
        mapping = platform::shared_memory_mapping::open_existing(shared_memory->name(), sizeof(block()), status);
        view = platform::shared_memory_view::map(mapping, sizeof(block()), status);
        ASSERT_TRUE(view);

        // What the recorder does on the game's first frame, then that frame's engine_tick.
        shared_memory->set_texture_handle(1);
        engine_tick(0.016f);
        ASSERT_TRUE(shared_memory->is_monitoring());
        // A frames_held of 1 shows the helper has mapped the block and run one tick; wait_until
        // bounds the wait.
        ASSERT_TRUE(wait_until([&] { return shared_mem::load_acquire(block().frames_held) == 1; }))
            << "the helper never ticked";
    }

    void TearDown() override
    {
        // The local reference is released before the singleton is reset, so the reset is not left
        // with a second owner.
        shared_memory.reset();
        manager::reset();
        config::set(config::enable_sdk, false);
        config::set(config::store_crash_video, false);
        config::corvanta_helper_path.clear();
        // An empty saved value is treated as "was not set", so the variable is removed rather than
        // set to an empty string.
        if (previous_home.empty()) {
            testing::unset_environment(user_profile_variable);
        } else {
            testing::set_environment(user_profile_variable, previous_home);
        }
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(home, ignored);
    }

    // The cast view is valid only while the view member stays mapped.
    shared_mem::helper_shared_block& block() const
    {
        return *static_cast<shared_mem::helper_shared_block*>(view.data());
    }

    bool wait_for_helper_end()
    {
        return wait_until([&] { return !shared_memory->is_helper_alive(); });
    }

    // The helper writes its log under the home it inherited from SetUp.
    std::string profile_log() const { return read_file(home / ".corvanta" / "corvanta_helper.log"); }

    fs::path home;
    std::string previous_home;
    std::shared_ptr<shared_mem::windows_impl> shared_memory;
    platform::shared_memory_mapping mapping;
    platform::shared_memory_view view;
};

TEST_F(library_with_real_helper, a_crash_is_handed_over_within_the_libraries_wait)
{
    const fs::path crash_folder = home / "crashes" / (make_guid_string(false) + "0001");
    // The folder and the store flag must be in the block before the crash is signalled, since the
    // helper reads them when it handles the crash.
    ASSERT_EQ(shared_memory->set_crash_folder(crash_folder.string()), error::code::ok);
    shared_memory->set_store_crash_video(1);
    shared_memory->signal_crash();

    // wait_for_helper polls the lambda for the alive and done flags; done means the helper
    // finished its hand-over before the library's wait ended.
    const auto waited = crash_handler::wait_for_helper([&] {
        return crash_handler::helper_state{shared_memory->is_helper_alive(), shared_memory->is_helper_done()};
    });
    EXPECT_EQ(waited, crash_handler::helper_wait_result::done);
    // The test waits for the helper to exit so the files it wrote are complete before they are
    // read.
    ASSERT_TRUE(wait_for_helper_end());

    // With the null renderer the video and subtitles hold only a line break.
    EXPECT_EQ(read_file(crash_folder / "CrashVideo.vtt"), "\r\n");
    EXPECT_EQ(read_file(crash_folder / "CrashVideo.h264"), "\r\n");
    const std::string copy = read_file(crash_folder / "corvanta_helper.log");
    // The copied log must name this process's ID, proving the helper watched this game.
    EXPECT_TRUE(has_line(copy, "SDK process ID : " + std::to_string(testing::current_process_id())));
    EXPECT_TRUE(has_line(copy, "Process Exit Abruptly [Exit Code = 259]"));
    EXPECT_TRUE(has_line(copy, "Saving Logs...DONE!"));
}

TEST_F(library_with_real_helper, switching_crash_video_off_stops_the_helper)
{
    config::set(config::store_crash_video, false);
    // The tick after the setting changes stops monitoring and asks the helper to end.
    engine_tick(0.016f);
    EXPECT_FALSE(shared_memory->is_monitoring());
    ASSERT_TRUE(wait_for_helper_end());
    EXPECT_TRUE(has_line(profile_log(), "Helper process terminated by request"));
    // A requested stop leaves the done flag clear; only a crash hand-over sets it.
    EXPECT_FALSE(shared_memory->is_helper_done());
}

TEST_F(library_with_real_helper, shutting_the_module_down_ends_the_helper)
{
    ASSERT_EQ(shutdown_module(), error::code::ok);
    // Releasing the local reference as well leaves the block inactive, which the helper notices
    // and logs before leaving its main loop.
    shared_memory.reset();
    ASSERT_TRUE(wait_until([&] { return has_line(profile_log(), "Exiting main loop, Shared Memory is disabled"); }));
}

} // namespace
} // namespace corvanta
