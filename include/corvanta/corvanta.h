// Public interface of corvanta-core: everything a game calls.
//
// Calling order: configure (config_set_*, import_default_config, set_http_proxy), init_module, then
// per frame update_backbuffer_texture, engine_tick, tick, update_key_input; handle_crash from the crash
// handler; shutdown_module at exit. Exports use C++ linkage: build the game with the same compiler and
// standard library as the kit.
//
// Paths (the ini file of config_set_config_path and import_default_config, the helper program, the crash
// folder, the game's log and a metadata file) are read as UTF-8 when they are valid UTF-8, and otherwise
// in the system's ANSI code page, as the Windows ANSI calls (GetTempPathA, ...) give them; Linux takes
// Windows-1252 as that code page. Text in an ANSI code page that is also valid UTF-8 is read as UTF-8.
// On Windows the kit hands paths to the system as UTF-16, so in UTF-8 any folder name works whatever the
// system's code page. config_get_crash_folder gives back the game's own text; the name of a metadata
// file is sent to the backend in UTF-8.
//
// From init_module on the library stays loaded until the process ends: FreeLibrary (dlclose) by the game
// returns and leaves it in place; shutdown_module is what stops the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#if defined(_WIN32)
#  if defined(CORVANTA_BUILDING_LIBRARY)
#    define CORVANTA_API __declspec(dllexport)
#  elif defined(CORVANTA_STATIC)
#    define CORVANTA_API
#  else
#    define CORVANTA_API __declspec(dllimport)
#  endif
#else
#  define CORVANTA_API __attribute__((visibility("default")))
#endif

struct ID3D11Texture2D;
struct ID3D12Resource;

namespace corvanta {

namespace error {

// Result of every operation that can fail. The numbering has gaps on purpose: values are stable.
enum class code : std::int32_t {
    ok = 0,
    shared_memory_missing = 3,
    recorder_not_ready = 4,
    profiler_missing = 6,
    submitter_missing = 7,
    callback_queue_missing = 8,
    request_pool_missing = 10,
    argument_out_of_range = 11,
    callback_queue_empty = 12,
    url_placeholder_missing = 13,
    curl_init_failed = 14,
    proxy_submitter_missing = 15, // no longer produced: set_http_proxy keeps its text in every state
    shared_memory_unavailable = 17,
    recorder_unavailable = 18,
    profiler_unavailable = 19,
    helper_start_failed = 20,
    helper_status_unavailable = 21,
    helper_process_missing = 22,
    session_id_write_failed = 25,
    additional_info_write_failed = 26,
    empty_callable = 27,
    additional_info_key_missing = 28,
    request_finished = 29,
    request_retry = 30,
    request_not_found = 32,
    request_not_startable = 33,
    compression_failed = 34,
    compression_function_missing = 35,
    argument_missing = 39,
    log_copy_failed = 40,
    dxdiag_report_not_written = 45,
    recorder_texture_failed = 47,
    config_file_missing = 48,
    helper_launch_invalid = 49,
    metadata_file_missing = 50,
    metadata_file_status_failed = 51,
    metadata_file_too_large = 52,
    metadata_session_missing = 53,
    metadata_file_open_failed = 54,
    metadata_not_created = 55,
    session_id_missing = 57,
};

// Raised by set-up failures of the shared block and of the recorders. The message is in `text`;
// `what()` answers "Unknown exception" on every platform, as games built for this kit expect.
class CORVANTA_API exception : public std::exception {
public:
    explicit exception(const char* message);
    explicit exception(std::string message);
    exception(const exception& other);
    ~exception() override;
    const char* what() const noexcept override;

    std::string text;
};

} // namespace error

enum class graphics_api : std::int32_t {
    d3d11 = 0,
    d3d12 = 1,
};

// What the game's session callback receives. `success` is true only when the backend created a session:
// status 201 with a session id. Any other answer (an error status, 0 when none came, a 201 that names
// no session) leaves the session id, the feature flags and the recording settings as the last created
// session left them. `trace_id` is valid only during the call.
struct callback_http_response {
    std::int32_t status = 0;
    bool success = false;
    const char* trace_id = "";
};

using session_callback = void (*)(const callback_http_response& response, const char* session_id);
using metadata_upload_callback = void (*)(bool created, bool uploaded, void* user_value);

// Compresses `source` into `destination`; `destination_size` is the capacity in and the used size out.
using file_compression_function = bool (*)(void* destination, int& destination_size, const void* source,
                                           int source_size);

namespace types {

struct game_symbol {
    std::string module_id;
    std::uint64_t relative_address = 0;
    std::string symbol_name;
};

struct game_variable {
    std::uint64_t relative_address = 0;
    std::uint64_t size = 0;
    std::string variable_name;
};

} // namespace types

namespace log {

enum class severity : std::uint8_t {
    verbose = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
};

using callback = void (*)(severity level, const char* message);

} // namespace log

// Lifecycle
CORVANTA_API error::code init_module(graphics_api api);
CORVANTA_API error::code shutdown_module();
CORVANTA_API void engine_tick(float seconds);
CORVANTA_API void tick(float seconds);
CORVANTA_API void handle_crash();

// Configuration: texts
CORVANTA_API const char* config_get_api_key();
CORVANTA_API const char* config_get_base_url();
CORVANTA_API const char* config_get_build_id();
CORVANTA_API const char* config_get_config_path();
CORVANTA_API const char* config_get_crash_folder();
CORVANTA_API const char* config_get_crash_guid();
CORVANTA_API const char* config_get_game_version_id();
CORVANTA_API const char* config_get_iam_url();
CORVANTA_API const char* config_get_namespace();
CORVANTA_API const char* config_get_project_id();
CORVANTA_API const char* config_get_release_json_url();
CORVANTA_API const char* config_get_sdk_download_url();

// Configuration: flags
CORVANTA_API bool config_get_enable_basic_profiling();
CORVANTA_API bool config_get_enable_cpu_profiling();
CORVANTA_API bool config_get_enable_crash_reporter();
CORVANTA_API bool config_get_enable_gpu_profiling();
CORVANTA_API bool config_get_enable_hardware_info_gathering();
CORVANTA_API bool config_get_enable_memory_profiling();
CORVANTA_API bool config_get_store_dxdiag();

// Configuration: recording settings, re-read from the ini file at config_path on every call
CORVANTA_API unsigned int config_get_fps();
CORVANTA_API unsigned int config_get_kps();
CORVANTA_API unsigned int config_get_total_second();
CORVANTA_API bool config_get_store_crash_video();
CORVANTA_API const char* config_get_subtitle_type();

// Configuration: setters
CORVANTA_API error::code config_set_api_key(const char* value);
CORVANTA_API error::code config_set_base_url(const char* value);
CORVANTA_API error::code config_set_build_id(const char* value);
CORVANTA_API error::code config_set_config_path(const char* value);
CORVANTA_API error::code config_set_crash_folder(const char* value);
CORVANTA_API error::code config_set_crash_guid(const char* value);
CORVANTA_API error::code config_set_corvanta_helper_path(const char* value);
CORVANTA_API error::code config_set_engine(const char* value);
CORVANTA_API error::code config_set_engine_version(const char* value);
CORVANTA_API error::code config_set_game_version_id(const char* value);
CORVANTA_API error::code config_set_gpu_ver(const char* value);
CORVANTA_API error::code config_set_iam_url(const char* value);
CORVANTA_API error::code config_set_log_source_file_path(const char* value);
CORVANTA_API error::code config_set_namespace(const char* value);
CORVANTA_API error::code config_set_project_id(const char* value);
CORVANTA_API error::code config_set_release_json_url(const char* value);
CORVANTA_API error::code config_set_rendering_gpu_name(const char* value);
CORVANTA_API error::code config_set_sdk_download_url(const char* value);
CORVANTA_API error::code config_set_enable_hardware_info_gathering(bool value);
CORVANTA_API error::code config_set_enable_sdk(bool value);
CORVANTA_API error::code config_set_is_using_editor(bool value);
CORVANTA_API error::code config_set_engine_major_version(unsigned int value);
CORVANTA_API error::code config_set_engine_minor_version(unsigned int value);
CORVANTA_API error::code config_set_engine_patch_version(unsigned int value);
CORVANTA_API error::code config_set_gpu_device_id(unsigned int value);
CORVANTA_API error::code config_set_pid(unsigned int value);
CORVANTA_API bool validate_config();
CORVANTA_API error::code import_default_config(const char* path);

// Sessions and transport
CORVANTA_API error::code start_new_session(session_callback callback);
CORVANTA_API error::code start_new_session_on_editor(session_callback callback);
CORVANTA_API const char* get_session_id();
CORVANTA_API error::code upload_session_metadata(const std::string& path, const std::string& type,
                                                 metadata_upload_callback callback, void* user_value);
CORVANTA_API error::code update_existing_session_with_external_user_id(const char* external_user_id);
CORVANTA_API error::code update_existing_session_with_distribution_platform_name(const char* platform_name);
CORVANTA_API error::code clear_pending_tasks();
// Proxy of every backend request from now on, also after a later init_module: the library keeps the
// last text given, whenever it came (with the rest of the configuration, while the module runs, or
// after shutdown_module), until another is given. "" means none (the default), nullptr changes
// nothing; the text goes to the HTTP library unchanged ("http://host:port"). Always 0.
CORVANTA_API error::code set_http_proxy(const char* proxy);

// Crash video and shared block
//
// update_backbuffer_texture: once per frame, after the frame is drawn and before Present, on the thread
// that owns the Direct3D 11 immediate context (the copy is queued on that context, which is not
// thread-safe).
// Direct3D 12: hand the back buffer in the PRESENT state with its rendering finished on the GPU (the
// game has waited for its own fence). The kit copies on a queue of its own, which cannot be ordered after
// the game's, and returns once that copy has finished, so the game may release or resize its buffers
// right after the call.
CORVANTA_API error::code update_backbuffer_texture(ID3D11Texture2D* back_buffer);
CORVANTA_API error::code update_backbuffer_texture(ID3D12Resource* back_buffer);
CORVANTA_API error::code stop_recording();
CORVANTA_API void notify_change_game_resolution();
CORVANTA_API error::code suspend_shared_mem();
CORVANTA_API error::code continue_shared_mem();
CORVANTA_API error::code setup_key_input(const char** names, std::size_t count);
CORVANTA_API error::code update_key_input(std::uint8_t key, bool pressed);

// Additional information written into the crash folder
CORVANTA_API error::code update_additional_info(const char* name, const char* value);
CORVANTA_API error::code delete_additional_info_field(const char* name);
CORVANTA_API error::code empty_additional_info();
CORVANTA_API const char* get_additional_info_value(const char* name);

// Profiling
CORVANTA_API error::code start_profiling();
CORVANTA_API error::code stop_profiling();
CORVANTA_API error::code store_profiling_data(const char* module_name, types::game_symbol* symbols,
                                              std::size_t symbol_count, types::game_variable* variables,
                                              std::size_t variable_count);
CORVANTA_API error::code update_profiling_basic_data(float frame_seconds, float gpu_value, float third_value);

// System information
CORVANTA_API const char* info_get_computer_name();
CORVANTA_API const char* info_get_host_user_name();
CORVANTA_API const char* info_get_os_architecture();
CORVANTA_API const char* info_get_os_name();
CORVANTA_API const char* info_get_os_version();
CORVANTA_API const char* info_get_version();

// Logging and compression
CORVANTA_API error::code set_log_callback(log::callback callback);
CORVANTA_API error::code set_log_severity(std::uint8_t severity);
CORVANTA_API void set_file_compression_function(file_compression_function function);
// Calls the function set_file_compression_function stored. 0 when it compressed: `destination_size`
// then holds the compressed size; 34 (compression_failed) when it returned false; 35
// (compression_function_missing) when none is stored, and then nothing is written.
CORVANTA_API error::code compress_data(void* destination, int& destination_size, const void* source,
                                       int source_size);

} // namespace corvanta
