// The marketing name of a Windows release from its version numbers.
#pragma once

#include <cstdint>
#include <string>

namespace corvanta::platform {

struct windows_release {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool workstation = false;         // product type 1
    bool x64 = false;                 // native processor architecture 9
    std::int16_t service_pack = 0;    // major service-pack number, 0 for none
    std::uint32_t build = 0;          // the system's build number, 0 when unknown
};

// "Windows 10", "Windows 11", "Windows Server 2012 R2", "Windows 7 Service Pack 1", ... ; "unknown" for
// other versions.
std::string windows_release_name(const windows_release& release);

} // namespace corvanta::platform
