#include "capture/helper_monitor.h"

#include "capture/recording_limits.h"
#include "core/narrow_path.h"
#include "platform/file_status.h"

#include <filesystem>
#include <limits>

namespace corvanta::shared_mem {
namespace {

const char* renderer_word(std::uint8_t graphics_api)
{
    switch (graphics_api) {
    case 0: return "dx11";
    case 1: return "dx12";
    default: return "null";
    }
}

// The helper reads -p as 32 bits and refuses settings beyond the recording limits.
bool fits_helper(const helper_launch_params& params)
{
    constexpr auto max32 = std::numeric_limits<std::uint32_t>::max();
    return params.game_process_id != 0 && params.game_process_id <= max32 &&
           params.fps <= recording_limits::max_fps && params.kps <= recording_limits::max_kps &&
           params.total_seconds <= recording_limits::max_total_seconds &&
           params.fps * params.total_seconds <= recording_limits::max_ring_frames;
}

bool something_exists_at(const std::string& path)
{
    std::error_code failure;
    switch (platform::query_path(path, failure)) {
    case platform::path_presence::exists: return true;
    case platform::path_presence::missing: return false;
    case platform::path_presence::error: break;
    }
    throw std::filesystem::filesystem_error("exists", path_from_narrow(path), failure);
}

// A relative path taken against the current folder. The Windows start would otherwise search the game's
// own folder and the system folders before the current one, and could run another file than the one
// found to exist. A path that cannot be made whole is left as it is. Either comes back as UTF-8, which the
// command line is on every platform.
std::string full_path(const std::string& path)
{
    const auto named = path_from_narrow(path);
    if (named.empty() || named.is_absolute()) {
        return utf8_from_path(named);
    }
    std::error_code failure;
    const auto whole = std::filesystem::absolute(named, failure);
    return utf8_from_path(failure ? named : whole);
}

} // namespace

helper_launch_args::helper_launch_args(helper_launch_params params)
    : helper_launch_params(std::move(params)), renderer(renderer_word(graphics_api))
{
    helper_path = full_path(helper_path);
}

bool helper_launch_args::validate() const
{
    if (fps == 0 || kps == 0 || total_seconds == 0 || helper_path.empty() || block_name.empty()) {
        return false;
    }
    if (!fits_helper(*this)) {
        return false;
    }
    return something_exists_at(helper_path);
}

std::string helper_launch_args::command_line() const
{
    std::string text = "\"" + helper_path + "\"";
    text += " -p " + std::to_string(game_process_id);
    text += " -f " + std::to_string(fps);
    text += " -k " + std::to_string(kps);
    text += " -l " + std::to_string(total_seconds);
    text += " -n " + block_name;
    text += " -r " + renderer;
    return text;
}

std::vector<std::string> helper_launch_args::arguments() const
{
    return {"-p", std::to_string(game_process_id), "-f", std::to_string(fps),  "-k", std::to_string(kps),
            "-l", std::to_string(total_seconds),   "-n", block_name,           "-r", renderer};
}

std::shared_ptr<platform::child_process> helper_monitor::current_process()
{
    std::lock_guard lock(process_mutex_);
    return process_;
}

bool helper_monitor::is_alive()
{
    const auto process = current_process();
    return process && process->state() == platform::process_state::running;
}

error::code helper_monitor::launch(const helper_launch_params& params, bool check_still_running)
{
    if (check_still_running && is_alive()) {
        return error::code::helper_start_failed;
    }
    const helper_launch_args args(params);
    if (!args.validate()) {
        return error::code::helper_launch_invalid;
    }
    auto started = platform::start_process({args.helper_path, args.arguments(), args.command_line()});
    if (!started.started) {
        return error::code::helper_start_failed;
    }
    launched_ = true;
    // A process that could not be opened for watching leaves no handle; the watch then reports 22.
    std::shared_ptr<platform::child_process> process = std::move(started.process);
    std::lock_guard lock(process_mutex_);
    process_.swap(process);
    return error::code::ok;
}

error::code helper_monitor::watch(float seconds, const std::function<helper_launch_params()>& relaunch_params)
{
    if (!launched_) {
        return error::code::ok;
    }
    elapsed_ += seconds;
    if (elapsed_ < check_interval_) {
        return error::code::ok;
    }
    const auto process = current_process();
    if (!process) {
        last_error_ = error::code::helper_process_missing;
        return last_error_;
    }
    const auto state = process->state();
    if (state == platform::process_state::unknown) {
        last_error_ = error::code::helper_status_unavailable;
        return last_error_;
    }
    // The check is spent before the relaunch reads its parameters: a read that raises must cost one of
    // the relaunch attempts a second, not one a frame.
    elapsed_ = 0.0f;
    last_error_ = error::code::ok;
    if (state == platform::process_state::running) {
        // Only a helper that outlived a check counts as a good start; one that dies at once keeps
        // counting towards the limit.
        failed_launches_ = 0;
    } else if (failed_launches_ < max_failed_launches && view_ != nullptr &&
               load_acquire(view_->active) == 1 && load_acquire(view_->crash_signalled) == 0) {
        // A suspended block ends every new helper at once, and after a crash a new helper would find the
        // crash signal again and overwrite the output the last one saved: both wait for a resume.
        ++failed_launches_;
        launch(relaunch_params(), false);
    }
    return error::code::ok;
}

error::code helper_monitor::request_stop()
{
    if (!current_process()) {
        return error::code::helper_process_missing;
    }
    if (view_ == nullptr) {
        return error::code::shared_memory_missing;
    }
    store_release(view_->stop_request, 1);
    launched_ = false;
    return error::code::ok;
}

void helper_monitor::clear_after_resume() noexcept
{
    launched_ = false;
    elapsed_ = 0.0f;
    last_error_ = error::code::ok;
}

} // namespace corvanta::shared_mem
