/*
 * Turns version numbers, product type, architecture, build and service pack into a display name
 * through a chain of version checks. Versions that are not listed stay "unknown", and a
 * service-pack suffix is added to whatever name was chosen.
 */
#include "platform/windows_release_name.h"

#include <cstdio>

namespace corvanta::platform {

std::string windows_release_name(const windows_release& release)
{
    // Chooses the workstation or the server text according to release.workstation.
    const auto pick = [&](const char* workstation, const char* server) {
        return std::string(release.workstation ? workstation : server);
    };
    // Windows 11 kept the version number 10.0; only its build tells it apart.
    constexpr std::uint32_t first_windows_11_build = 22000;
    std::string name = "unknown";
    if (release.major == 10) {
        // For example, 10.0 with build 19045 gives "Windows 10" and build 22631 gives "Windows
        // 11". A server with major 10 always gives "Windows 10 Server", whatever its build.
        name = pick(release.build >= first_windows_11_build ? "Windows 11" : "Windows 10", "Windows 10 Server");
    } else if (release.major == 6 && release.minor == 3) {
        name = pick("Windows 8.1", "Windows Server 2012 R2");
    } else if (release.major == 6 && release.minor == 2) {
        name = pick("Windows 8", "Windows Server 2012");
    } else if (release.major == 6 && release.minor == 1) {
        name = pick("Windows 7", "Windows Server 2008 R2");
    } else if (release.major == 6 && release.minor == 0) {
        name = pick("Windows Vista", "Windows Server 2008");
    } else if (release.major == 5 && release.minor == 2) {
        // 5.2 is shared by XP x64 and Server 2003; only a 64-bit workstation gets the XP name.
        name = release.workstation && release.x64 ? "Windows XP x64" : "Windows Server 2003";
    } else if (release.major == 5 && release.minor == 1) {
        name = "Windows XP";
    } else if (release.major == 5 && release.minor == 0) {
        name = "Windows 2000";
    }
    if (release.service_pack != 0) {
        char suffix[128] = {};
        // %hd matches the int16_t; for example, 1 appends " Service Pack 1", even after "unknown".
        std::snprintf(suffix, sizeof suffix, " Service Pack %hd", release.service_pack);
        name += suffix;
    }
    return name;
}

} // namespace corvanta::platform
