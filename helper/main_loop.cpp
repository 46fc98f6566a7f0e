#include "helper/crash_app.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "helper/capture_schedule.h"
#include "helper/log.h"
#include "helper/paths.h"
#include "helper/renderer_factory.h"
#include "platform/com_apartment.h"
#include "platform/file_status.h"

namespace corvanta::helper {

namespace {

std::string exit_code_text(const platform::parent_status& state)
{
    if (!state.ended) {
        return std::to_string(platform::still_active_exit_code);
    }
    return state.exit_code ? std::to_string(*state.exit_code) : std::string("unknown");
}

} // namespace

std::int32_t crash_app::setup_and_run()
{
    platform::enter_single_threaded_apartment();

    shared_memory = std::make_shared<shared_memory_context>(shared_memory_name);
    if (auto* block = shared_memory->block()) {
        shared_mem::store_release(block->stop_request, 0);
    }

    const auto preset = parse_resolution(video_resolution);
    if (!preset) {
        log_error("Error {}:{}", preset.error().category().name(), preset.error().message());
        return preset.error().value();
    }

    // The Direct3D renderers read the block while they initialise; never through an empty view.
    if (is_direct3d_renderer_word(rendering_api) && !shared_memory->is_ready()) {
        log_error("Cannot initialize renderer context, Shared Memory is not ready");
        return 1;
    }
    renderer = make_renderer(rendering_api, preset.value());

    if (const auto failure =
            renderer->initialize(shared_memory, fps, kps, video_length, no_multithread_encoding, video_format)) {
        renderer->shutdown();
        log_error("Failed to init renderer context. Error{}:{}", failure.category().name(), failure.message());
        return failure.value();
    }

    if (parent_pid == 0) {
        log_error("Invalid parent PID, exiting...");
        return 1;
    }
    if (const auto failure = parent_process.open(parent_pid)) {
        log_error("Failed to open parent process, err code: {:#04x}; exiting...", failure);
        return 1;
    }
    if (const auto failure = parent_process.query(parent_state)) {
        log_error("Failed to get parent process exit code, err code: {:#04x}", failure);
    }

    const std::int32_t result = main_loop();
    renderer->shutdown();
    return result;
}

std::int32_t crash_app::main_loop()
{
    log_info("Starting Main Loop");
    if (!renderer->is_running()) {
        return 0;
    }
    // Frames at the video's rate and key samples at theirs, on one clock from the loop's start: a frame
    // stands for the slots from its own to the next frame's, and a key sample for the time it was taken,
    // whatever the two rates are and however long an update takes.
    using clock = capture_schedule::clock;
    capture_schedule schedule(fps, kps, clock::now());
    while (true) {
        auto* block = shared_memory->block();
        if (block == nullptr) {
            log_error("Cannot continue main loop, Shared Memory is not ready");
            return 1;
        }
        if (!renderer->is_ready()) {
            return 1;
        }
        if (shared_mem::load_acquire(block->active) == 0) {
            log_info("Exiting main loop, Shared Memory is disabled");
            return 0;
        }
        if (shared_mem::load_acquire(block->stop_request) == 1) {
            log_info("Helper process terminated by request");
            return 0;
        }

        const capture_work due = schedule.take_due(clock::now());
        if (due.frame) {
            if (const auto failure = renderer->update(due.frame_slot)) {
                log_error("Cannot continue main loop, error when updating context render state. Error {}:{}",
                          failure.category().name(), failure.message());
                return 1;
            }
        }
        if (due.keys) {
            renderer->sample_keys(schedule.milliseconds_since_start(clock::now()));
        }
        check_parent();

        if (!renderer->is_running()) {
            return 0;
        }
        std::this_thread::sleep_until(schedule.next_due());
    }
}

void crash_app::check_parent()
{
    platform::parent_status status;
    // A failed read keeps the last state; the state starts as "running", never as exit code 0.
    if (parent_process.query(status) == 0) {
        parent_state = status;
    }
    auto* block = shared_memory->block();
    const bool crash_signalled = shared_mem::load_acquire(block->crash_signalled) == 1;

    if (!parent_state.ended && !crash_signalled) {
        return;
    }
    if (parent_state.ended && parent_state.exit_code == 0u) {
        log_info("Process Exit Gracefully... [Exit Code {}]", 0);
        parent_process.close();
        renderer->stop();
        return;
    }

    // Ended with another code, ended without a code (killed, or no code published), or a crash
    // signalled by the library while the game still runs.
    log_info("Process Exit Abruptly [Exit Code = {}]", exit_code_text(parent_state));
    const std::string folder = shared_memory->crash_folder();
    if (folder.empty()) {
        log_error("No crash directory in Shared Memory, crash output not saved");
    } else {
        std::error_code failure;
        switch (platform::query_path(folder, failure)) {
        case platform::path_presence::exists:
            log_info("Crash directory already exist");
            break;
        case platform::path_presence::missing:
            log_info("Missing crash directory, creating...");
            std::filesystem::create_directories(utf8_path(folder), failure);
            if (failure) {
                log_error("Failed to create crash directory");
            } else {
                log_info("Crash directory created.");
            }
            break;
        case platform::path_presence::error:
            log_error("Failed to check crash directory, reason: {}", failure.message());
            break;
        }
        // The library waits for the done byte: no failure of the save may keep it from being set.
        try {
            save_crash_output(folder);
        } catch (const std::exception& failure) {
            log_error("Failed saving crash output: {}", failure.what());
        }
    }
    shared_mem::store_release(block->helper_done, 1);
    renderer->stop();
    parent_process.close();
}

} // namespace corvanta::helper
