// Starting the helper program beside the game and watching it once a second.
#pragma once

#include "capture/helper_shared_block.h"
#include "platform/process.h"

#include <corvanta/corvanta.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvanta::shared_mem {

struct helper_launch_params {
    std::string helper_path;
    std::uint64_t game_process_id = 0;
    std::uint32_t kps = 0;
    std::uint32_t fps = 0;
    std::uint32_t total_seconds = 0;
    std::string block_name;
    std::uint8_t graphics_api = 0;

    bool operator==(const helper_launch_params&) const = default;
};

struct helper_launch_args : helper_launch_params {
    // A relative helper path becomes a full one here, against the current folder: the existence test and
    // the start then name the same file.
    explicit helper_launch_args(helper_launch_params params);

    // Also refuses a pid of 0 or above 32 bits, and rates, lengths and a frame ring beyond the recording
    // limits: the helper rejects such a command line, and would be started again and again.
    // A failed existence query other than "not there" raises std::filesystem::filesystem_error.
    bool validate() const;

    // The text the Windows process start is given: quoted path, then -p -f -k -l -n -r with values.
    std::string command_line() const;
    // The same elements after the path, one argument each, for the Linux start.
    std::vector<std::string> arguments() const;

    std::string renderer; // "dx11", "dx12" or "null"
};

class helper_monitor {
public:
    void attach(helper_shared_block* view) noexcept { view_ = view; }

    // 0; 20 when check_still_running finds the previous helper running or the start fails; 49 when the
    // parameters are invalid.
    error::code launch(const helper_launch_params& params, bool check_still_running);

    // The once-a-second check and relaunch; 0, 21 or 22.
    error::code watch(float seconds, const std::function<helper_launch_params()>& relaunch_params);

    // 0, 3 without the view, 22 without a process.
    error::code request_stop();

    // The started process still runs. A helper asked to stop counts until it has really ended.
    bool is_alive();
    bool is_launched() const noexcept { return launched_; }

    // What resume clears; the failed-launch counter stays.
    void clear_after_resume() noexcept;

    error::code last_error() const noexcept { return last_error_; }
    float check_interval() const noexcept { return check_interval_; }
    std::int32_t failed_launches() const noexcept { return failed_launches_; }

private:
    std::shared_ptr<platform::child_process> current_process();

    static constexpr std::int32_t max_failed_launches = 5;

    bool launched_ = false;
    float elapsed_ = 0.0f;
    float check_interval_ = 1.0f;
    error::code last_error_ = error::code::ok;
    std::int32_t failed_launches_ = 0;
    helper_shared_block* view_ = nullptr;
    // Replaced on the game's thread while the crash handler may ask whether the helper is alive.
    std::mutex process_mutex_;
    std::shared_ptr<platform::child_process> process_;
};

} // namespace corvanta::shared_mem
