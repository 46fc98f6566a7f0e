// The helper's launch, watch, restart and stop through engine_tick, against real stub processes.
#include "stub_helper_fixture.h"

#include <fcntl.h>
#include <set>

namespace corvanta::testing_support {
namespace {

using error::code;

TEST_F(stub_helper_test, first_frame_with_a_texture_starts_the_helper_with_its_command_line)
{
    engine_tick(0.016f);
    EXPECT_FALSE(shared_memory->is_monitoring()) << "nothing is started before a texture is published";

#if defined(_WIN32)
    start_helper();
#else
    // A descriptor the game left inheritable must not reach the helper.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    start_helper();
    ::close(leaked);
#endif

    ASSERT_TRUE(wait_until([&] { return count(".fds") == 1; }));
    // The process id is this test's own and the remaining numbers come from the fixture's
    // configuration; the block name is the manager's.
    const std::vector<std::string> expected{"-p", std::to_string(testing::current_process_id()), "-f", "5", "-k", "10", "-l", "10",
                                            "-n", shared_memory->name(), "-r", "dx11"};
    EXPECT_EQ(records_of(".args").front(), expected);
#if !defined(_WIN32)
    // The stub lists its descriptors on Linux only; Windows starts it without inheriting any handle.
    const auto fds = records_of(".fds").front();
    // Comparing as sets ignores the order in which the stub lists the descriptors.
    EXPECT_EQ(std::set<std::string>(fds.begin(), fds.end()), (std::set<std::string>{"0", "1", "2"}));
#endif

    EXPECT_TRUE(shared_memory->is_helper_alive());
    // A second launch is refused while the first helper is still alive.
    EXPECT_EQ(shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path),
              code::helper_start_failed)
        << "never two helpers on one block";
    engine_tick(0.016f);
    // Another frame with the helper running starts nothing new.
    EXPECT_EQ(launches(), 1u);
}

TEST_F(stub_helper_test, both_processes_work_on_the_same_block)
{
    // A stop request left from before the helper started must not end it at once.
    shared_mem::store_release(block().stop_request, 1);
    shared_memory->set_texture_handle(1);
    ASSERT_EQ(shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path), code::ok);
    // The helper clears the stale request when it starts, which is what lets it keep running.
    ASSERT_TRUE(wait_until([&] { return shared_mem::load_acquire(block().stop_request) == 0; }));

    shared_memory->set_crash_folder("crashes/abc0001");
    shared_memory->signal_crash();
    EXPECT_TRUE(wait_until([&] { return shared_memory->is_helper_done(); }));
    EXPECT_TRUE(wait_for_helper_end());
    // The stub records how it ended; "crash" means it saw the crash signal.
    EXPECT_EQ(records_of(".exit").front().front(), "crash");
}

TEST_F(stub_helper_test, an_exited_helper_is_restarted_at_the_next_check_once_a_second)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "3");
    start_helper();
    ASSERT_TRUE(wait_for_helper_end());

    // 0.6 s of frame time has not reached the once-a-second check, so nothing is relaunched yet;
    // the second 0.6 s brings it to 1.2 s and crosses it.
    engine_tick(0.6f);
    EXPECT_EQ(launches(), 1u) << "the check waits for a second of frame time";
    engine_tick(0.6f);
    ASSERT_TRUE(wait_until([&] { return launches() == 2; }));
    // A restart after a normal exit leaves no error behind.
    EXPECT_EQ(shared_memory->monitor().last_error(), code::ok);
}

TEST_F(stub_helper_test, a_helper_that_exits_at_once_is_restarted_at_most_five_times)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "0");
    start_helper();
    // Eight seconds of frame time, ten 0.1 s ticks each, give eight checks; only five lead to a
    // restart, so there are 6 launches in all and 5 failures counted.
    for (int second = 0; second < 8; ++second) {
        ASSERT_TRUE(wait_for_helper_end());
        for (int frame = 0; frame < 10; ++frame) {
            engine_tick(0.1f);
        }
    }
    EXPECT_EQ(launches(), 6u);
    EXPECT_EQ(shared_memory->monitor().failed_launches(), 5);
    // Monitoring stays on after the restart limit is reached.
    EXPECT_TRUE(shared_memory->is_monitoring());
}

TEST_F(stub_helper_test, a_helper_that_outlives_a_check_counts_as_a_good_start)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "0");
    start_helper();
    // Two quick exits in a row count as two failed launches.
    for (std::size_t started = 2; started <= 3; ++started) {
        ASSERT_TRUE(wait_for_helper_end());
        engine_tick(1.0f);
        ASSERT_TRUE(wait_until([&] { return launches() == started; }));
    }
    EXPECT_EQ(shared_memory->monitor().failed_launches(), 2);

    // With the variable removed, the next stub keeps running instead of exiting.
    testing::unset_environment("CORVANTA_STUB_EXIT_CODE");
    ASSERT_TRUE(wait_for_helper_end());
    engine_tick(1.0f);
    ASSERT_TRUE(wait_until([&] { return launches() == 4 && shared_memory->is_helper_alive(); }));
    // Only a check that finds the new helper still alive marks it as a good start and resets the
    // failure count.
    engine_tick(1.0f);
    EXPECT_EQ(shared_memory->monitor().failed_launches(), 0);
}

TEST_F(stub_helper_test, no_restart_after_the_helper_has_saved_a_crash)
{
    start_helper();
    shared_memory->set_crash_folder("crashes/abc0001");
    shared_memory->signal_crash();
    ASSERT_TRUE(wait_until([&] { return shared_memory->is_helper_done(); }));
    ASSERT_TRUE(wait_for_helper_end());
    // Three checks pass after the crash has been saved, and none of them restarts the helper.
    for (int second = 0; second < 3; ++second) {
        engine_tick(1.0f);
    }
    EXPECT_EQ(launches(), 1u) << "a new helper would overwrite the saved crash output";
}

TEST_F(stub_helper_test, no_restart_while_suspended_and_a_fresh_start_after_resume)
{
    start_helper();
    ASSERT_EQ(suspend_shared_mem(), code::ok);
    ASSERT_TRUE(wait_for_helper_end());
    // The suspend clears the block's active flag, and the stub leaves with "inactive".
    EXPECT_EQ(records_of(".exit").front().front(), "inactive");
    for (int second = 0; second < 3; ++second) {
        engine_tick(1.0f);
    }
    EXPECT_EQ(launches(), 1u);

    // A resume clears the texture handle, so a new start needs a texture published again.
    ASSERT_EQ(continue_shared_mem(), code::ok);
    engine_tick(0.016f);
    EXPECT_EQ(launches(), 1u) << "the next start waits for the next published texture";
    shared_memory->set_texture_handle(1);
    engine_tick(0.016f);
    EXPECT_TRUE(wait_until([&] { return launches() == 2; }));
}

TEST_F(stub_helper_test, a_stopping_helper_counts_as_alive_until_it_has_ended)
{
    testing::set_environment("CORVANTA_STUB_LINGER_MS", "300");
    start_helper();

    config::set(config::store_crash_video, false);
    engine_tick(0.016f);
    // Turning crash video off asks the running helper to stop and turns monitoring off at once.
    EXPECT_EQ(block().stop_request, 1);
    EXPECT_FALSE(shared_memory->is_monitoring());

    // Crash video back on while the old helper is still on its way out: no resume, no second helper.
    config::set(config::store_crash_video, true);
    int frames_while_stopping = 0;
    // Each round publishes a texture and ticks. While the old helper lingers, about 300 ms, no
    // second helper may start and the stop request must stay set; the 5 ms sleep spreads that time
    // over well over ten rounds.
    while (!shared_memory->is_monitoring()) {
        const bool was_alive = shared_memory->is_helper_alive();
        shared_memory->set_texture_handle(1);
        engine_tick(0.016f);
        // A resume clears the published texture, so a start always comes a frame after the old
        // helper was found ended.
        if (was_alive) {
            ASSERT_FALSE(shared_memory->is_monitoring()) << "a second helper started beside the first";
        }
        if (was_alive && shared_memory->is_helper_alive()) {
            ASSERT_EQ(block().stop_request, 1);
            ++frames_while_stopping;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(frames_while_stopping, 10);
    ASSERT_TRUE(wait_until([&] { return launches() == 2; }));
    // The old helper ended on the stop request, not for any other reason.
    EXPECT_EQ(records_of(".exit").front().front(), "stop");
}

TEST_F(stub_helper_test, crash_video_off_asks_a_running_helper_to_stop)
{
    testing::set_environment("CORVANTA_STUB_LINGER_MS", "300");
    start_helper();
    config::set(config::store_crash_video, false);
    engine_tick(0.016f);
    ASSERT_EQ(block().stop_request, 1);

    // A helper that cleared the request as it started is asked again while it runs...
    shared_mem::store_release(block().stop_request, 0);
    engine_tick(0.016f);
    // The request is written again on every frame for as long as the helper is alive.
    EXPECT_EQ(block().stop_request, 1);

    // ...and an ended one is not.
    ASSERT_TRUE(wait_for_helper_end());
    shared_mem::store_release(block().stop_request, 0);
    engine_tick(0.016f);
    // Once the helper has ended, nothing writes the request any more.
    EXPECT_EQ(block().stop_request, 0);
}

TEST_F(stub_helper_test, nothing_starts_without_sdk_or_with_invalid_parameters)
{
    shared_memory->set_texture_handle(1);
    config::set(config::enable_sdk, false);
    // With the SDK disabled, a published texture starts nothing.
    engine_tick(0.016f);
    EXPECT_FALSE(shared_memory->is_monitoring());
    config::set(config::enable_sdk, true);

    struct invalid_case {
        const char* what;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const std::string stub = CORVANTA_STUB_HELPER_PATH;
    // Each case breaks one setting and undoes it before the next, so every refusal has a single
    // cause; 70000 is above what fps may be.
    const invalid_case cases[] = {
        {"pid 0", [] { config::set(config::pid, 0); }, [] { config::set(config::pid, testing::current_process_id()); }},
        {"fps 0", [] { config::set(config::fps, 0); }, [] { config::set(config::fps, 5); }},
        {"fps too large", [] { config::set(config::fps, 70000); }, [] { config::set(config::fps, 5); }},
        {"missing executable", [&] { config::corvanta_helper_path = stub + ".missing"; },
         [&] { config::corvanta_helper_path = stub; }},
        {"empty path", [] { config::corvanta_helper_path.clear(); }, [&] { config::corvanta_helper_path = stub; }},
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_EQ(shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path),
                  code::helper_launch_invalid)
            << c.what;
        // Two more frames still start nothing while the setting stays invalid.
        engine_tick(0.016f);
        engine_tick(0.016f);
        EXPECT_FALSE(shared_memory->is_monitoring()) << c.what;
        c.undo();
    }
    EXPECT_EQ(launches(), 0u);

    // Tried again on the next frame once the settings are right.
    engine_tick(0.016f);
    EXPECT_TRUE(shared_memory->is_monitoring());
    EXPECT_TRUE(wait_until([&] { return launches() == 1; }));
}

TEST_F(stub_helper_test, an_executable_that_cannot_run_is_reported_and_a_corrected_path_starts_at_once)
{
    // A plain text file exists, so it passes validation, but it cannot be started.
    const auto dead = records / "not_a_program";
    std::ofstream(dead) << "plain text";
    config::corvanta_helper_path = dead.string();
    shared_memory->set_texture_handle(1);
    EXPECT_EQ(shared_memory->launch_helper(config::get(config::pid), config::corvanta_helper_path),
              code::helper_start_failed);
    engine_tick(0.016f);
    EXPECT_FALSE(shared_memory->is_monitoring());

    config::corvanta_helper_path = CORVANTA_STUB_HELPER_PATH;
    // Once corrected, the path starts on the very next frame, without waiting for the
    // once-a-second check.
    engine_tick(0.016f);
    EXPECT_TRUE(shared_memory->is_monitoring());
    EXPECT_TRUE(wait_until([&] { return launches() == 1; }));
}

TEST_F(stub_helper_test, a_relative_path_starts_the_file_it_was_checked_against)
{
    const fs::path stub = CORVANTA_STUB_HELPER_PATH;
    const auto previous = fs::current_path();
    // The relative name resolves only inside the stub's folder, so the launch resolves it during
    // this frame's tick.
    fs::current_path(stub.parent_path());
    config::corvanta_helper_path = stub.filename().string();
    shared_memory->set_texture_handle(1);
    engine_tick(0.016f);
    // The previous directory is restored before waiting, so the helper must already have been
    // started from an absolute path.
    fs::current_path(previous);

    ASSERT_TRUE(wait_until([&] { return count(".program") == 1; }));
    const fs::path started = records_of(".program").front().front();
    EXPECT_TRUE(started.is_absolute()) << started;
    EXPECT_TRUE(fs::equivalent(started, stub)) << started;
}

TEST_F(stub_helper_test, stop_request_needs_a_started_helper)
{
    // With no helper started, the request is refused and the block is left untouched.
    EXPECT_EQ(shared_memory->request_helper_stop(), code::helper_process_missing);
    EXPECT_EQ(block().stop_request, 0);
}

TEST_F(stub_helper_test, module_start_reuses_the_block_and_module_stop_ends_the_helper)
{
    // Graphics value 7 is unknown, so the helper gets "null" as its renderer word.
    ASSERT_EQ(init_module(static_cast<graphics_api>(7)), error::code::ok);
    EXPECT_EQ(manager::get(), shared_memory) << "a second start keeps the existing block";
    start_helper();
    EXPECT_EQ(records_of(".args").front().back(), "null");

    shared_memory.reset();
    EXPECT_EQ(shutdown_module(), error::code::ok);
    // Shutdown clears the block's active flag, which makes the helper leave with "inactive".
    EXPECT_EQ(shared_mem::load_acquire(block().active), 0);
    ASSERT_TRUE(wait_until([&] { return count(".exit") == 1; }));
    EXPECT_EQ(records_of(".exit").front().front(), "inactive");
    // A second shutdown still reports ok.
    EXPECT_EQ(shutdown_module(), error::code::ok);
}

} // namespace
} // namespace corvanta::testing_support

namespace corvanta::testing_support {
namespace {

TEST_F(stub_helper_test, a_broken_ini_value_never_leaves_engine_tick)
{
    const auto ini = records / "corvanta.ini";
    std::ofstream(ini) << "[recorder]\nfps = many\n";
    config::config_path = ini.string();
    shared_memory->set_texture_handle(1);
    // An unreadable value must not throw out of the frame callback; the launch just waits.
    EXPECT_NO_THROW(engine_tick(0.016f));
    EXPECT_FALSE(shared_memory->is_monitoring()) << "the launch waits for a readable value";

    std::ofstream(ini) << "[recorder]\nfps = 5\n";
    // A full second of frame time reaches the next check, where the fixed value lets the helper
    // start.
    engine_tick(1.0f);
    EXPECT_TRUE(shared_memory->is_monitoring());
}

TEST_F(stub_helper_test, a_relaunch_whose_settings_cannot_be_read_spends_one_attempt_a_check)
{
    testing::set_environment("CORVANTA_STUB_EXIT_CODE", "3");
    start_helper();
    ASSERT_TRUE(wait_for_helper_end());
    const auto ini = records / "corvanta.ini";
    std::ofstream(ini) << "[recorder]\nfps = many\n";
    config::config_path = ini.string();

    // One check plus twenty 0.016 s frames, about 0.32 s more, stay short of the next check, so
    // exactly one attempt is spent.
    engine_tick(1.0f);
    for (int frame = 0; frame < 20; ++frame) {
        engine_tick(0.016f);
    }
    EXPECT_EQ(shared_memory->monitor().failed_launches(), 1);
    EXPECT_EQ(launches(), 1u);
}

// Every attempt reads the ini file first (total_seconds is the first key read), so a change to it that
// shows in the settings tells that an attempt was made.
struct failed_start {
    const char* what;
    const char* ini_lines;
    // Builds the helper path inside the test's records folder, where a case may first create the
    // file or folder it names.
    std::function<std::string(const fs::path& records)> helper_path;
};

// Lets googletest print a case by its name instead of by its bytes.
void PrintTo(const failed_start& cause, std::ostream* out)
{
    *out << cause.what;
}

class failed_start_test : public stub_helper_test, public ::testing::WithParamInterface<failed_start> {};

// The first tick makes one failing attempt. The ini file then gains total_seconds = 11: nine ticks
// of 0.1 s stay below the next check, so the settings still read 10, and the 0.2 s tick crosses
// it, so the new attempt re-reads 11.
TEST_P(failed_start_test, the_next_attempt_waits_for_the_next_check)
{
    const auto& cause = GetParam();
    const auto ini = records / "corvanta.ini";
    std::ofstream(ini) << "[recorder]\n" << cause.ini_lines;
    config::config_path = ini.string();
    config::corvanta_helper_path = cause.helper_path(records);
    shared_memory->set_texture_handle(1);
    engine_tick(0.1f);
    ASSERT_FALSE(shared_memory->is_monitoring());

    std::ofstream(ini) << "[recorder]\ntotal_seconds = 11\n" << cause.ini_lines;
    for (int frame = 0; frame < 9; ++frame) {
        engine_tick(0.1f);
    }
    EXPECT_EQ(config::get(config::total_seconds), 10u) << "an attempt was made before the check";
    engine_tick(0.2f);
    EXPECT_EQ(config::get(config::total_seconds), 11u) << "no attempt at the check";
    EXPECT_FALSE(shared_memory->is_monitoring());
    EXPECT_EQ(launches(), 0u);
}

std::string stub_path(const fs::path&)
{
    return CORVANTA_STUB_HELPER_PATH;
}

// Each cause makes the attempt fail in a different place: validation, reading the ini file,
// starting a folder, starting a non-program, or querying the path.
const failed_start failed_starts[] = {
    {"a_setting_the_helper_refuses", "fps = 0\n", stub_path},
    {"an_unreadable_ini_value", "fps = many\n", stub_path},
    {"a_path_naming_a_folder", "",
     [](const fs::path& records) {
         fs::create_directory(records / "folder");
         return (records / "folder").string();
     }},
    {"a_file_that_is_not_a_program", "",
     [](const fs::path& records) {
         std::ofstream(records / "not_a_program") << "plain text";
         return (records / "not_a_program").string();
     }},
#if !defined(_WIN32)
    // The existence query itself fails: too many symbolic links.
    {"a_path_that_cannot_be_queried", "",
     [](const fs::path& records) {
         // A link that points at itself cannot be resolved, so asking whether it exists fails.
         fs::create_symlink(records / "loop", records / "loop");
         return (records / "loop").string();
     }},
#endif
};

// Each instantiated test is named after its cause's what field.
INSTANTIATE_TEST_SUITE_P(causes, failed_start_test, ::testing::ValuesIn(failed_starts),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace corvanta::testing_support
