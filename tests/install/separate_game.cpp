// Takes the address of every export, so the link proves each one exists with its exact signature,
// then checks what a freshly loaded library answers.
#include <corvanta/corvanta.h>

#include <cstdio>
#include <cstring>

namespace c = corvanta;
using code = c::error::code;

// Each comparison gives a bool that is promoted to int, and the fold adds them all up. A
// function's address is never null, so the sum equals the number of arguments, and taking each
// address makes the link need every export.
template <class... F>
int count_exports(F... functions)
{
    return ((functions != nullptr) + ...);
}

int main()
{
    // update_backbuffer_texture is overloaded, so each overload is cast to its exact signature.
    // Without the casts its address would be ambiguous and the code would not compile.
    const int exports = count_exports(
        &c::init_module, &c::shutdown_module, &c::engine_tick, &c::tick, &c::handle_crash,
        &c::config_get_api_key, &c::config_get_base_url, &c::config_get_build_id, &c::config_get_config_path,
        &c::config_get_crash_folder, &c::config_get_crash_guid, &c::config_get_game_version_id,
        &c::config_get_iam_url, &c::config_get_namespace, &c::config_get_project_id,
        &c::config_get_release_json_url, &c::config_get_sdk_download_url, &c::config_get_enable_basic_profiling,
        &c::config_get_enable_cpu_profiling, &c::config_get_enable_crash_reporter,
        &c::config_get_enable_gpu_profiling, &c::config_get_enable_hardware_info_gathering,
        &c::config_get_enable_memory_profiling, &c::config_get_store_dxdiag, &c::config_get_fps,
        &c::config_get_kps, &c::config_get_total_second, &c::config_get_store_crash_video,
        &c::config_get_subtitle_type, &c::config_set_api_key, &c::config_set_base_url, &c::config_set_build_id,
        &c::config_set_config_path, &c::config_set_crash_folder, &c::config_set_crash_guid,
        &c::config_set_corvanta_helper_path, &c::config_set_engine, &c::config_set_engine_version,
        &c::config_set_game_version_id, &c::config_set_gpu_ver, &c::config_set_iam_url,
        &c::config_set_log_source_file_path, &c::config_set_namespace, &c::config_set_project_id,
        &c::config_set_release_json_url, &c::config_set_rendering_gpu_name, &c::config_set_sdk_download_url,
        &c::config_set_enable_hardware_info_gathering, &c::config_set_enable_sdk, &c::config_set_is_using_editor,
        &c::config_set_engine_major_version, &c::config_set_engine_minor_version,
        &c::config_set_engine_patch_version, &c::config_set_gpu_device_id, &c::config_set_pid,
        &c::validate_config, &c::import_default_config, &c::start_new_session, &c::start_new_session_on_editor,
        &c::get_session_id, &c::upload_session_metadata, &c::update_existing_session_with_external_user_id,
        &c::update_existing_session_with_distribution_platform_name, &c::clear_pending_tasks, &c::set_http_proxy,
        static_cast<code (*)(ID3D11Texture2D*)>(&c::update_backbuffer_texture),
        static_cast<code (*)(ID3D12Resource*)>(&c::update_backbuffer_texture), &c::stop_recording,
        &c::notify_change_game_resolution, &c::suspend_shared_mem, &c::continue_shared_mem, &c::setup_key_input,
        &c::update_key_input, &c::update_additional_info, &c::delete_additional_info_field,
        &c::empty_additional_info, &c::get_additional_info_value, &c::start_profiling, &c::stop_profiling,
        &c::store_profiling_data, &c::update_profiling_basic_data, &c::info_get_computer_name,
        &c::info_get_host_user_name, &c::info_get_os_architecture, &c::info_get_os_name, &c::info_get_os_version,
        &c::info_get_version, &c::set_log_callback, &c::set_log_severity, &c::set_file_compression_function,
        &c::compress_data);
    // The count must match the list's length, so an export added to the list without changing 91,
    // or the reverse, fails here.
    if (exports != 91) {
        std::printf("expected 91 exports, counted %d\n", exports);
        return 1;
    }
    // A library that was never initialized is expected to give its version string, a falsy
    // validate_config, missing-block and missing-profiler codes, and ok from shutdown_module. The
    // || evaluates these calls left to right and stops at the first that answers unexpectedly.
    if (std::strcmp(c::info_get_version(), "2.20.0") != 0 || c::validate_config() ||
        c::suspend_shared_mem() != code::shared_memory_missing || c::stop_profiling() != code::profiler_missing ||
        c::shutdown_module() != code::ok) {
        std::printf("a freshly loaded library answered unexpectedly\n");
        return 1;
    }
    // The library's exception type must be throwable and catchable by its exact type, with its
    // text kept.
    try {
        throw c::error::exception("text");
    } catch (const c::error::exception& caught) {
        if (caught.text != "text") {
            return 1;
        }
    }
    std::printf("91 exports linked\n");
    return 0;
}
