// The library's process-wide configuration record.
//
// Texts are set by the game before init_module and not changed while the module runs; library threads
// read numbers and flags, so those are atomics (one store or load of their width, relaxed order).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace corvanta::config {

inline std::string api_key;
inline std::string base_url;
inline std::string build_id;
inline std::string config_path;
inline std::string crash_folder;
inline std::string crash_guid;
inline std::string game_version_id;
inline std::string iam_url;
inline std::string namespace_;
inline std::string project_id;
inline std::string release_json_url;
inline std::string sdk_download_url;
inline std::string engine;
inline std::string engine_version;
inline std::string rendering_gpu_name;
inline std::string gpu_ver;
inline std::string log_source_file_path;
inline std::string corvanta_helper_path;
inline std::string subtitle_type;
inline std::string session_id;
inline std::string external_user_id;
inline std::string distribution_platform_name;

inline std::atomic<std::uint32_t> fps{0};
inline std::atomic<std::uint32_t> kps{0};
inline std::atomic<std::uint32_t> total_seconds{0};
inline std::atomic<std::uint32_t> engine_major_version{0};
inline std::atomic<std::uint32_t> engine_minor_version{0};
inline std::atomic<std::uint32_t> engine_patch_version{0};
inline std::atomic<std::uint32_t> gpu_device_id{0};
inline std::atomic<std::uint32_t> pid{0};

inline std::atomic<bool> enable_sdk{false};
inline std::atomic<bool> enable_hardware_info_gathering{false};
inline std::atomic<bool> is_using_editor{false};
inline std::atomic<bool> store_crash_video{false};
inline std::atomic<bool> enable_microprofile{false};
inline std::atomic<bool> enable_crash_reporter{false};
inline std::atomic<bool> store_dxdiag{false};
inline std::atomic<bool> enable_cpu_profiling{false};
inline std::atomic<bool> enable_gpu_profiling{false};
inline std::atomic<bool> enable_memory_profiling{false};
inline std::atomic<bool> enable_battery_profiling{false};

// Low byte of the init_module argument: 0 Direct3D 11, 1 Direct3D 12, anything else no recorder.
inline std::atomic<std::uint8_t> graphics_api_setting{0};
inline std::atomic<bool> resolution_changed{false};

// What the session handler puts back into the recording settings before applying the backend's.
struct recording_settings {
    std::uint32_t fps;
    std::uint32_t kps;
    bool store_crash_video;
    const char* subtitle_type;
    std::uint32_t total_seconds;
};
inline constexpr recording_settings recorder_defaults{5, 0, true, "key_name", 10};

inline constexpr const char* library_version = "2.20.0";

// Loads with relaxed order: the values are independent settings, not synchronisation.
template <class T>
T get(const std::atomic<T>& setting)
{
    return setting.load(std::memory_order_relaxed);
}

template <class T, class U>
void set(std::atomic<T>& setting, U value)
{
    setting.store(static_cast<T>(value), std::memory_order_relaxed);
}

} // namespace corvanta::config
