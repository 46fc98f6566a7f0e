#include "backend/sessions/session_created.h"

#include "backend/requests/request_builders.h"
#include "capture/profiler/windows_profiler.h"
#include "core/config.h"
#include "core/ini_file.h"
#include "core/singleton.h"

namespace corvanta {

namespace {

constexpr std::uint32_t session_created_status = 201;

void apply_feature_flags(const session_configurations& flags)
{
    config::set(config::enable_battery_profiling, flags.enable_battery_profiling);
    config::set(config::enable_cpu_profiling, flags.enable_cpu_profiling);
    config::set(config::enable_crash_reporter, flags.enable_crashreporter);
    config::set(config::enable_gpu_profiling, flags.enable_gpu_profiling);
    config::set(config::enable_memory_profiling, flags.enable_memory_profiling);
    config::set(config::enable_microprofile, flags.enable_microprofile);
    config::set(config::store_dxdiag, flags.store_dxdiag);
}

void reset_recording_settings()
{
    const auto& defaults = config::recorder_defaults;
    config::set(config::fps, defaults.fps);
    config::set(config::kps, defaults.kps);
    config::set(config::store_crash_video, defaults.store_crash_video);
    config::subtitle_type = defaults.subtitle_type;
    config::set(config::total_seconds, defaults.total_seconds);
}

// The ini writer refuses values holding a line break, so a hostile subtitle cannot add lines,
// sections or keys to the file.
void write_recording_settings(const session_configurations& settings)
{
    const std::string& path = config::config_path;
    write_ini_fps(path, settings.fps);
    write_ini_kps(path, settings.kps);
    write_ini_store_video(path, settings.store_crash_video);
    write_ini_sub_type(path, settings.subtitle);
    write_ini_total_seconds(path, settings.total_seconds);
}

// Only a session opened outside the editor names the profiling targets.
void start_profiler(const types::session_created_info& answer, bool with_targets)
{
    if (!config::get(config::enable_microprofile) || !config::get(config::enable_sdk)) {
        return;
    }
    const auto profiler = singleton<profiler::windows_profiler>::get();
    if (!profiler) {
        return;
    }
    profiler->start(config::session_id);
    if (with_targets) {
        profiler->targets().assign(answer.pdb_age, answer.pdb_guid, answer.public_module, answer.game_symbols,
                                   answer.game_variables);
    }
}

void handle_session_answer(const session_answer& answer, const session_callbacks& callbacks, bool with_targets)
{
    if (answer.status == session_created_status) {
        config::session_id = answer.data.session_id;
    }
    apply_feature_flags(answer.data.configurations);
    reset_recording_settings();
    if (!config::session_id.empty()) {
        write_recording_settings(answer.data.configurations);
    }
    start_profiler(answer.data, with_targets);

    const std::string trace_id = find_trace_id(answer.headers);
    callback_http_response response;
    response.status = static_cast<std::int32_t>(answer.status);
    response.success = answer.status == session_created_status;
    response.trace_id = trace_id.c_str();
    for (const session_callback_entry& callback : callbacks) {
        if (callback) {
            // A copy, so that a callback that leads to a new session id cannot pull the text away
            // from under the next callback.
            const std::string session_id = config::session_id;
            callback(response, session_id.c_str());
        }
    }
}

} // namespace

std::string find_trace_id(const std::vector<http_comm::http_header>& headers)
{
    std::string trace_id;
    for (const http_comm::http_header& header : headers) {
        if (http_comm::header_name_equals(header.name, http_comm::trace_header_name)) {
            trace_id = header.value;
        }
    }
    return trace_id;
}

void on_session_created::operator()(const session_answer& answer) const
{
    handle_session_answer(answer, callbacks, true);
}

void on_session_created_on_editor::operator()(const session_answer& answer) const
{
    handle_session_answer(answer, callbacks, false);
}

} // namespace corvanta
