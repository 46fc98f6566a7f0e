// The library's side of the block shared with the helper: creates it, writes and reads its fields,
// suspends and resumes it, and owns the helper monitor.
#pragma once

#include "capture/additional_info.h"
#include "capture/helper_monitor.h"
#include "capture/helper_shared_block.h"
#include "platform/shared_memory.h"

#include <corvanta/corvanta.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvanta::shared_mem {

class windows_impl {
public:
    // Creates and maps a new block under a fresh name; raises error::exception when it cannot.
    windows_impl();
    // Marks the block inactive (a running helper leaves on its next tick) and unmaps it; the helper is
    // not waited for.
    ~windows_impl();
    windows_impl(const windows_impl&) = delete;
    windows_impl& operator=(const windows_impl&) = delete;

    error::code signal_crash();
    error::code signal_resolution_change();
    error::code set_store_crash_video(std::uint8_t value);
    error::code set_crash_folder(const std::string& folder);
    error::code set_d3d12_texture_name(const std::string& texture_name);
    error::code set_gpu_device_id(std::uint32_t device_id);
    error::code set_adapter_luid(std::uint64_t luid);
    error::code set_texture_handle(std::uint64_t handle);
    error::code clear_texture_handle();
    error::code set_key_count(std::size_t count);
    error::code set_key_name(std::size_t index, const char* key_name);
    error::code press_key(unsigned key);
    error::code release_key(unsigned key);
    error::code suspend();
    error::code resume();

    std::string name() const { return name_; }
    bool is_inactive() const;
    bool is_recording() const;
    bool is_helper_done() const;
    bool is_stop_requested() const;
    bool is_monitoring() const { return monitor_.is_launched(); }
    bool is_helper_alive() { return monitor_.is_alive(); }

    // Reads fps, kps and total_seconds from the ini file at config_path first; a malformed number raises
    // the reader's exception.
    helper_launch_params make_launch_params(std::uint64_t game_process_id, const std::string& helper_path) const;
    // Called every frame (`seconds` is the frame's time) until a helper runs. After a failed launch (49, 20,
    // or an exception from the ini file or the file system, which is passed on), the next attempt, and with
    // it the next read of the ini file, comes only when the settings in memory have changed or at the
    // monitor's next once-a-second check, which is when a hand edit of the file is noticed. The frames
    // between return the failed attempt's code (49 after an exception).
    error::code launch_helper(std::uint64_t game_process_id, const std::string& helper_path, float seconds = 0.0f);
    error::code monitor_helper(float seconds);
    error::code request_helper_stop();

    const helper_monitor& monitor() const { return monitor_; }

    error::code update_additional_info(const std::string& name, const std::string& value)
    {
        return additional_info_.update(name, value);
    }
    error::code delete_additional_info_field(const std::string& name) { return additional_info_.remove(name); }
    error::code empty_additional_info() { return additional_info_.clear(); }
    const char* get_additional_info_value(const std::string& name) const { return additional_info_.value(name); }
    std::string additional_info_json() { return additional_info_.json(); }

private:
    // The parameters of the last failed launch, its code, and the frame time since.
    struct failed_launch {
        helper_launch_params params;
        error::code result;
        float elapsed = 0.0f;
    };
    // The launch parameters as the settings in memory give them, without reading the ini file.
    helper_launch_params settings_in_memory(std::uint64_t game_process_id, const std::string& helper_path) const;

    helper_shared_block* block() const { return static_cast<helper_shared_block*>(view_.data()); }

    platform::shared_memory_mapping mapping_;
    platform::shared_memory_view view_;
    additional_info_store additional_info_;
    std::string name_;
    helper_monitor monitor_;
    std::optional<failed_launch> failed_launch_;
};

} // namespace corvanta::shared_mem
