// A small game that drives the kit the way a real game does: configure, start, run frames, stop.
#include <corvanta/corvanta.h>

#include "crash_scene.h"
#include "frame_scene.h"
#include "session_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The kit takes its texts, paths included, as UTF-8; Windows hands narrow environment values over in the
// ANSI code page, so they are read wide there.
std::string setting(const char* name, const char* fallback)
{
#if defined(_WIN32)
    // Each byte of the name is widened on its own, which keeps ASCII names such as these intact.
    const std::wstring wide_name(name, name + std::strlen(name));
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr || *value == L'\0') {
        return fallback;
    }
    // With a length of -1 the size counts the terminating null, so 1 means an empty value and 0 a
    // failed conversion; both fall back.
    const int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return fallback;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), size, nullptr, nullptr);
    text.pop_back(); // the terminating null
    return text;
#else
    const char* value = std::getenv(name);
    // On Linux the bytes are passed on as the environment holds them, and an unset or empty value
    // falls back.
    return value && *value ? value : fallback;
#endif
}

// Must run before init_module, which reads the hardware-gathering setting; engine_tick also does
// nothing while the SDK is not enabled.
void configure()
{
    corvanta::config_set_api_key(setting("CORVANTA_API_KEY", "sample-game-key").c_str());
    corvanta::config_set_base_url(setting("CORVANTA_BASE_URL", "http://127.0.0.1:8787").c_str());
    corvanta::config_set_namespace(setting("CORVANTA_NAMESPACE", "sample").c_str());
    corvanta::config_set_game_version_id(setting("CORVANTA_GAME_VERSION_ID", "sample-1.0").c_str());
    corvanta::config_set_build_id("sample-build-1");
    corvanta::config_set_config_path(setting("CORVANTA_CONFIG_PATH", "corvanta.ini").c_str());
    corvanta::config_set_crash_folder(setting("CORVANTA_CRASH_FOLDER", "crashes").c_str());
    corvanta::config_set_corvanta_helper_path(setting("CORVANTA_HELPER_PATH", "corvanta_helper.exe").c_str());
#if defined(_WIN32)
    // This process id is what engine_tick passes on when it launches the helper.
    corvanta::config_set_pid(GetCurrentProcessId());
#else
    corvanta::config_set_pid(static_cast<unsigned>(getpid()));
#endif
    corvanta::config_set_enable_sdk(true);
    corvanta::config_set_enable_hardware_info_gathering(true);
}

} // namespace

int main()
{
    configure();
    std::printf("library version %s\n", corvanta::info_get_version());
    // Printed only; an invalid configuration does not stop the run.
    std::printf("configuration valid: %s\n", corvanta::validate_config() ? "yes" : "no");
    std::printf("machine: %s %s (%s), computer %s, user %s\n", corvanta::info_get_os_name(),
                corvanta::info_get_os_version(), corvanta::info_get_os_architecture(),
                corvanta::info_get_computer_name(), corvanta::info_get_host_user_name());

    const auto started = corvanta::init_module(corvanta::graphics_api::d3d11);
    std::printf("init_module: %d\n", static_cast<int>(started));

    // The scenes run even when init_module failed; the failure shows only in the exit code.
    const bool session_opened = run_session_scene();
    run_frame_scene(4.0);
    const bool crash_reported = run_crash_scene();

    const auto stopped = corvanta::shutdown_module();
    std::printf("shutdown_module: %d\n", static_cast<int>(stopped));
    // The exit code is 0 only when start, session, crash report and stop all succeeded; the frame
    // scene reports nothing back.
    const bool whole_road = started == corvanta::error::code::ok && session_opened && crash_reported &&
                            stopped == corvanta::error::code::ok;
    std::printf("sample game: %s\n", whole_road ? "the whole road ran" : "FAILED");
    return whole_road ? 0 : 1;
}
