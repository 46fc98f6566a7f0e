/*
 * Walks one session through the kit. start_new_session is called with on_session, then frames of
 * engine_tick and tick run every 16 ms until on_session has filled the file-wide session record or
 * 15 seconds pass. The granted feature flags and recording settings are printed from the config
 * getters, together with the ini file's text. Only after a successful answer does the scene upload
 * a JSON settings file, waiting the same way for on_uploaded. It then sends the player's id and
 * platform name and gives them a fixed 500 ms of frames.
 */
#include "session_scene.h"

#include <corvanta/corvanta.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr auto frame_time = std::chrono::milliseconds(16);
constexpr auto answer_limit = std::chrono::seconds(15);
constexpr const char* metadata_file = "sample_game_settings.json";

// One record shared by on_session and the waits below; arrived turns true once the callback has
// run.
struct session_answer {
    bool arrived = false;
    int status = 0;
    bool success = false;
    std::string trace_id;
    std::string session_id;
} session;

struct upload_answer {
    bool arrived = false;
    bool created = false;
    bool uploaded = false;
};

void on_session(const corvanta::callback_http_response& response, const char* session_id)
{
    // The texts are copied into the record's own strings.
    session = {true, response.status, response.success, response.trace_id, session_id};
}

// user_value is the address of the upload_answer that upload_settings_file waits on.
void on_uploaded(bool created, bool uploaded, void* user_value)
{
    *static_cast<upload_answer*>(user_value) = {true, created, uploaded};
}

// Runs frames the way the game loop does until `done` holds; false when the time ran out.
bool run_frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = answer_limit)
{
    const float seconds = std::chrono::duration<float>(frame_time).count();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is tested before the deadline, so an answer already in when time runs out still counts;
    // each frame passes about 0.016 s to both ticks.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        corvanta::engine_tick(seconds);
        corvanta::tick(seconds);
        std::this_thread::sleep_for(frame_time);
    }
    return true;
}

const char* yes_no(bool value)
{
    return value ? "on" : "off";
}

void print_granted_settings()
{
    std::printf("session: feature flags: crash reporter %s, dxdiag %s, cpu profiling %s, gpu profiling %s, "
                "memory profiling %s, any profiling %s\n",
                yes_no(corvanta::config_get_enable_crash_reporter()), yes_no(corvanta::config_get_store_dxdiag()),
                yes_no(corvanta::config_get_enable_cpu_profiling()), yes_no(corvanta::config_get_enable_gpu_profiling()),
                yes_no(corvanta::config_get_enable_memory_profiling()),
                yes_no(corvanta::config_get_enable_basic_profiling()));
    std::printf("session: recording settings read from %s: fps %u, kps %u, seconds %u, video %s, subtitles %s\n",
                corvanta::config_get_config_path(), corvanta::config_get_fps(), corvanta::config_get_kps(),
                corvanta::config_get_total_second(), yes_no(corvanta::config_get_store_crash_video()),
                corvanta::config_get_subtitle_type());
    // The kit's paths are UTF-8.
    const std::string ini_path = corvanta::config_get_config_path();
    // Built from char8_t so the UTF-8 path is not read in the narrow code page; binary mode keeps
    // the bytes as stored.
    std::ifstream ini(fs::path(std::u8string(ini_path.begin(), ini_path.end())), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    // A three-byte mark at the very start is dropped so the print begins at the text itself.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    std::printf("--- %s\n%s\n", corvanta::config_get_config_path(), text.c_str());
}

void upload_settings_file()
{
    std::ofstream(metadata_file, std::ios::trunc) << R"({"resolution":"1920x1080","quality":"high","vsync":true})";
    upload_answer answer;
    // The absolute path of the file just written, handed over as its UTF-8 bytes.
    const auto absolute = fs::absolute(metadata_file).u8string();
    const auto sent = corvanta::upload_session_metadata(std::string(absolute.begin(), absolute.end()), "game_settings",
                                                        on_uploaded, &answer);
    std::printf("metadata: upload_session_metadata(%s): %d\n", metadata_file, static_cast<int>(sent));
    // When the upload is refused, no callback is awaited.
    if (sent != corvanta::error::code::ok) {
        return;
    }
    if (!run_frames_until([&answer] { return answer.arrived; })) {
        std::printf("metadata: no answer in time\n");
        return;
    }
    std::printf("metadata: created %s, uploaded %s\n", answer.created ? "yes" : "no",
                answer.uploaded ? "yes" : "no");
}

void send_player_details()
{
    const auto user = corvanta::update_existing_session_with_external_user_id("player-4711");
    const auto platform = corvanta::update_existing_session_with_distribution_platform_name("Steam");
    std::printf("updates: external user id %d, platform name %d\n", static_cast<int>(user),
                static_cast<int>(platform));
    // The updates report to nobody; a few frames give them time to leave before the game goes on.
    run_frames_until([] { return false; }, std::chrono::milliseconds(500));
}

} // namespace

bool run_session_scene()
{
    const auto started = corvanta::start_new_session(on_session);
    std::printf("session: start_new_session: %d\n", static_cast<int>(started));
    if (started != corvanta::error::code::ok) {
        return false;
    }
    // A start that never answers fails the scene after 15 seconds.
    if (!run_frames_until([] { return session.arrived; })) {
        std::printf("session: no answer within %lld s\n", static_cast<long long>(answer_limit.count()));
        return false;
    }
    std::printf("session: status %d, success %s, trace id %s\n", session.status, session.success ? "yes" : "no",
                session.trace_id.c_str());
    std::printf("session: id %s\n", corvanta::get_session_id());
    print_granted_settings();
    // Settings are printed even for a failed answer; only a successful one goes on to the upload
    // and the updates.
    if (!session.success) {
        return false;
    }
    upload_settings_file();
    send_player_details();
    return true;
}
