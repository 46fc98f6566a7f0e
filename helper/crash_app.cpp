/*
 * Defines the helper's command line and its top-level run. The constructor registers the options
 * and makes run() the parse callback, so run executes only after parsing has filled the fields.
 * run opens the log under the user profile, logs the settings, refuses settings beyond the
 * recording limits and otherwise reads the configuration and hands over to setup_and_run. It
 * always finishes by passing the result code to CLI's exit with the standard streams.
 */
#include "helper/crash_app.h"

#include <filesystem>
#include <iostream>
#include <set>

#include <fmt/format.h>

#include "capture/recording_limits.h"
#include "helper/log.h"
#include "helper/paths.h"

namespace corvanta::helper {

namespace {

// std::set keeps the words sorted, so the type name lists them as 1080p,480p,720p.
const std::set<std::string> resolution_words{"480p", "720p", "1080p"};

// Why the recording settings are beyond what the kit records; empty when they are within its limits.
std::string beyond_recording_limits(std::uint16_t fps, std::uint16_t kps, std::uint16_t video_length)
{
    namespace limits = recording_limits;
    // Checked in order, so only the first limit exceeded is reported.
    if (fps > limits::max_fps) {
        return fmt::format("FPS {} is above the limit of {}", fps, limits::max_fps);
    }
    if (kps > limits::max_kps) {
        return fmt::format("KPS {} is above the limit of {}", kps, limits::max_kps);
    }
    if (video_length > limits::max_total_seconds) {
        return fmt::format("video length {} s is above the limit of {} s", video_length, limits::max_total_seconds);
    }
    // Widened to 32 bits before multiplying: 60 FPS for 1200 s is 72000, which would wrap in 16
    // bits.
    if (std::uint32_t{fps} * video_length > limits::max_ring_frames) {
        return fmt::format("{} frames (FPS x video length) are above the limit of {}", std::uint32_t{fps} * video_length,
                           limits::max_ring_frames);
    }
    return {};
}

std::string resolution_type_name()
{
    std::string words;
    for (const auto& word : resolution_words) {
        words += (words.empty() ? "" : ",") + word;
    }
    return "TEXT in {" + words + "}";
}

} // namespace

crash_app::crash_app()
    : CLI::App("Corvanta Helper v.1.0.0\n"
               "Keeps the last seconds of the game's picture and keys, and saves them with its log when the game "
               "crashes.",
               "")
{
    add_option("-p, --pid", parent_pid, "Parent Process ID")->required();
    add_option("-f, --fps", fps, "Crash video FPS")->required();
    add_option("-k, --kps", kps, "Keystroke recording per second")->required();
    add_option("-l, --videolen", video_length, "The length of crash video")->required();
    add_option("-n, --name", shared_memory_name, "The filename of the shared memory")->required();
    add_option("-r, --rendering-api", rendering_api, "The Rendering API. e.g dx11, dx12")->required();
    // A word outside the set is a conversion error (the option's callback refuses it), not a validation one.
    add_option(
        "--video-resolution",
        [this](const CLI::results_t& values) {
            // run_callback_for_default below sends the default 1080p through this same check, so
            // video_resolution is set even when the option is not given.
            if (values.size() != 1 || resolution_words.count(values.front()) == 0) {
                return false;
            }
            video_resolution = values.front();
            return true;
        },
        "The resolution of crash video")
        ->type_name(resolution_type_name())
        ->run_callback_for_default()
        ->default_val("1080p");
    add_flag("--no-multithread-encoding", no_multithread_encoding, "Disable multi thread saving video encoding");
    // Parse errors are raised before this callback, so run never sees a required option missing.
    callback([this] { run(); });
}

crash_app::~crash_app() = default;

void crash_app::run()
{
    // Starts as a failure, so an exception caught below still exits with 1.
    std::int32_t result = 1;
    try {
        const std::wstring app_directory = executable_directory();

        const std::filesystem::path log_file =
            to_path(user_profile_directory()) / ".corvanta" / "corvanta_helper.log";
        log_path = to_wide(log_file);
        std::error_code folder_failure;
        // A failure here throws nothing; open_log_file's result only decides whether the success
        // line is logged.
        std::filesystem::create_directories(log_file.parent_path(), folder_failure);
        init_log_sinks();
        if (open_log_file(log_file, false)) {
            log_info("Successfully created the log file...");
        }

        log_info("Log enabled");
        log_info("Application Started");
        log_info("SDK process ID : {}", parent_pid);
        log_info("FPS : {}", fps);
        log_info("KPS : {}", kps);
        log_info("Video length : {} s", video_length);
        log_info("Created target folder");

        // Beyond the limits the frame ring, the key ring or the loop's pace would cost the machine more
        // than any configuration is meant to; nothing is started.
        if (const std::string reason = beyond_recording_limits(fps, kps, video_length); !reason.empty()) {
            log_error("Refused recording settings: {}; exiting...", reason);
            result = 1;
        } else {
            read_config(app_directory);
            result = setup_and_run();
        }
    } catch (const std::exception& failure) {
        log_error("Unexpected failure: {}", failure.what());
    }
    log_info("Application Terminated");
    // Reached on every path, the caught exception included, after the termination line is logged.
    exit(CLI::Error("Exit", "Application Exit", result), std::cout, std::cerr);
}

} // namespace corvanta::helper
