#include "backend/sessions/session_created.h"

#include "backend/requests/request_builders.h"
#include "capture/profiler/windows_profiler.h"
#include "capture/recording_limits.h"
#include "core/config.h"
#include "core/ini_file.h"
#include "core/singleton.h"

#include <algorithm>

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

// Numbers beyond the limits are lowered to them rather than refused, so that recording keeps working
// at the largest settings the helper takes. A ring too long for the limit keeps the video's length and
// loses frame rate: the seconds before a crash are what the video is for. A subtitle type beyond its
// limit names no type the kit knows, and a cut one would not either: the default takes its place.
session_configurations bounded_recording_settings(session_configurations settings)
{
    using namespace recording_limits;
    settings.fps = std::min(settings.fps, max_fps);
    settings.kps = std::min(settings.kps, max_kps);
    settings.total_seconds = std::min(settings.total_seconds, max_total_seconds);
    if (settings.total_seconds != 0 && settings.fps * settings.total_seconds > max_ring_frames) {
        settings.fps = max_ring_frames / settings.total_seconds;
    }
    if (settings.subtitle.size() > max_subtitle_type_bytes) {
        settings.subtitle = config::recorder_defaults.subtitle_type;
    }
    return settings;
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

// A session is created only by a 201 that names it: a 201 whose body holds no session id (an empty
// object, a body that does not parse) created nothing the library could report to or crash into.
bool names_created_session(const session_answer& answer)
{
    return answer.status == session_created_status && !answer.data.session_id.empty();
}

// Only a created session changes the library's settings. A failed answer (an error status, no answer
// at all, the last of a 503 storm, a 201 naming no session) carries no settings of the backend's, so
// the session id, the flags, the recording settings and the ini file keep what the last created
// session, or the ini file, gave: a backend that is briefly unreachable must not switch crash reporting
// or recording off, now or at the next start.
void apply_created_session(const types::session_created_info& answer, bool with_targets)
{
    config::session_id = answer.session_id;
    apply_feature_flags(answer.configurations);
    reset_recording_settings();
    write_recording_settings(bounded_recording_settings(answer.configurations));
    start_profiler(answer, with_targets);
}

void handle_session_answer(const session_answer& answer, const session_callbacks& callbacks, bool with_targets)
{
    const bool created = names_created_session(answer);
    if (created) {
        apply_created_session(answer.data, with_targets);
    }

    const std::string trace_id = find_trace_id(answer.headers);
    callback_http_response response;
    response.status = static_cast<std::int32_t>(answer.status);
    response.success = created;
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
