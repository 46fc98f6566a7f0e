// Configuration exports: plain getters and setters over the configuration record, the ini-backed
// recording getters, validate_config and import_default_config.
#include <corvanta/corvanta.h>

#include "core/config.h"
#include "core/ini_file.h"
#include "core/narrow_path.h"
#include "platform/file_status.h"

#include <filesystem>

namespace corvanta {
namespace {

// A null text would crash the game inside the library; it leaves the setting as it is.
error::code assign(std::string& setting, const char* value)
{
    // An empty string is not null and does clear the setting; the result is always ok.
    if (value != nullptr) {
        setting = value;
    }
    return error::code::ok;
}

template <class T, class U>
error::code store(std::atomic<T>& setting, U value)
{
    // This always returns ok, and no range is checked; the relaxed store makes the value visible
    // to other threads without ordering it against the other settings.
    config::set(setting, value);
    return error::code::ok;
}

// A value still equal to the example text counts as a fault, the same as an empty one.
bool is_unset_or_example(const std::string& value, const char* example)
{
    return value.empty() || value == example;
}

} // namespace

// Each pointer stays valid only until the matching setter reassigns the string, which may move its
// buffer.
const char* config_get_api_key() { return config::api_key.c_str(); }
const char* config_get_base_url() { return config::base_url.c_str(); }
const char* config_get_build_id() { return config::build_id.c_str(); }
const char* config_get_config_path() { return config::config_path.c_str(); }
const char* config_get_crash_folder() { return config::crash_folder.c_str(); }
const char* config_get_crash_guid() { return config::crash_guid.c_str(); }
const char* config_get_game_version_id() { return config::game_version_id.c_str(); }
const char* config_get_iam_url() { return config::iam_url.c_str(); }
const char* config_get_namespace() { return config::namespace_.c_str(); }
const char* config_get_project_id() { return config::project_id.c_str(); }
const char* config_get_release_json_url() { return config::release_json_url.c_str(); }
const char* config_get_sdk_download_url() { return config::sdk_download_url.c_str(); }

// True when any of the four profiling switches is on; each atomic is loaded separately, so the
// result is not one snapshot.
bool config_get_enable_basic_profiling()
{
    return config::get(config::enable_cpu_profiling) || config::get(config::enable_gpu_profiling) ||
           config::get(config::enable_memory_profiling) || config::get(config::enable_battery_profiling);
}
bool config_get_enable_cpu_profiling() { return config::get(config::enable_cpu_profiling); }
bool config_get_enable_crash_reporter() { return config::get(config::enable_crash_reporter); }
bool config_get_enable_gpu_profiling() { return config::get(config::enable_gpu_profiling); }
bool config_get_enable_hardware_info_gathering() { return config::get(config::enable_hardware_info_gathering); }
bool config_get_enable_memory_profiling() { return config::get(config::enable_memory_profiling); }
bool config_get_store_dxdiag() { return config::get(config::store_dxdiag); }

// These reopen the ini file on every call and pass on the reader's exception for a malformed
// number; a missing file or key returns the value held in memory. For example, fps=30 in
// [recorder] stores 30 into config::fps and returns 30.
unsigned int config_get_fps() { return read_ini_fps(config::config_path); }
unsigned int config_get_kps() { return read_ini_kps(config::config_path); }
unsigned int config_get_total_second() { return read_ini_total_seconds(config::config_path); }
bool config_get_store_crash_video() { return read_ini_store_video(config::config_path); }
// The pointer refers to config::subtitle_type itself, so it stays valid until the next read or
// write of sub_type changes that string.
const char* config_get_subtitle_type() { return read_ini_sub_type(config::config_path).c_str(); }

error::code config_set_api_key(const char* value) { return assign(config::api_key, value); }
error::code config_set_base_url(const char* value) { return assign(config::base_url, value); }
error::code config_set_build_id(const char* value) { return assign(config::build_id, value); }
// The ini-backed getters read this path; while it is empty they return the in-memory values
// without touching any file.
error::code config_set_config_path(const char* value) { return assign(config::config_path, value); }
error::code config_set_crash_folder(const char* value) { return assign(config::crash_folder, value); }
error::code config_set_crash_guid(const char* value) { return assign(config::crash_guid, value); }
error::code config_set_corvanta_helper_path(const char* value) { return assign(config::corvanta_helper_path, value); }
error::code config_set_engine(const char* value) { return assign(config::engine, value); }
error::code config_set_engine_version(const char* value) { return assign(config::engine_version, value); }
error::code config_set_game_version_id(const char* value) { return assign(config::game_version_id, value); }
error::code config_set_gpu_ver(const char* value) { return assign(config::gpu_ver, value); }
error::code config_set_iam_url(const char* value) { return assign(config::iam_url, value); }
error::code config_set_log_source_file_path(const char* value) { return assign(config::log_source_file_path, value); }
error::code config_set_namespace(const char* value) { return assign(config::namespace_, value); }
error::code config_set_project_id(const char* value) { return assign(config::project_id, value); }
error::code config_set_release_json_url(const char* value) { return assign(config::release_json_url, value); }
error::code config_set_rendering_gpu_name(const char* value) { return assign(config::rendering_gpu_name, value); }
error::code config_set_sdk_download_url(const char* value) { return assign(config::sdk_download_url, value); }

error::code config_set_enable_hardware_info_gathering(bool value) { return store(config::enable_hardware_info_gathering, value); }
error::code config_set_enable_sdk(bool value) { return store(config::enable_sdk, value); }
error::code config_set_is_using_editor(bool value) { return store(config::is_using_editor, value); }
error::code config_set_engine_major_version(unsigned int value) { return store(config::engine_major_version, value); }
error::code config_set_engine_minor_version(unsigned int value) { return store(config::engine_minor_version, value); }
error::code config_set_engine_patch_version(unsigned int value) { return store(config::engine_patch_version, value); }
error::code config_set_gpu_device_id(unsigned int value) { return store(config::gpu_device_id, value); }
error::code config_set_pid(unsigned int value) { return store(config::pid, value); }

bool validate_config()
{
    // Each check adds 0 or 1. With only namespace_ empty, faults is 1 and the result is false.
    int faults = 0;
    faults += is_unset_or_example(config::api_key, "example_api_key");
    faults += is_unset_or_example(config::game_version_id, "example_gameversion_id");
    faults += is_unset_or_example(config::namespace_, "example_namespace");
    return faults == 0;
}

error::code import_default_config(const char* path)
{
    // A null path becomes empty and, like an empty one, is accepted with nothing read.
    const std::string file = path ? path : "";
    if (file.empty()) {
        return error::code::ok;
    }
    std::error_code failure;
    // A missing file is reported as config_file_missing, while a failed status query is raised as
    // a filesystem_error for "exists", the same form the ini reader raises.
    switch (platform::query_path(file, failure)) {
    case platform::path_presence::missing:
        return error::code::config_file_missing;
    case platform::path_presence::error:
        throw std::filesystem::filesystem_error("exists", path_from_narrow(file), failure);
    case platform::path_presence::exists:
        break;
    }
    // Each reader copies a non-empty key into its setting, so these calls load the file into
    // memory and their results are not needed. A malformed number raises here, which leaves the
    // later keys unread while the earlier ones keep their new values.
    read_ini_fps(file);
    read_ini_kps(file);
    read_ini_store_video(file);
    read_ini_total_seconds(file);
    read_ini_sub_type(file);
    read_ini_enable_microprofile(file);
    return error::code::ok;
}

} // namespace corvanta
