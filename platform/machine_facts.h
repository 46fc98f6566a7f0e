// Facts about the machine, read from the operating system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::platform {

// Empty when the name cannot be read or does not fit the system's limit. The computer name is the
// machine's short name: on Linux the host name's first label, cut to 15 characters.
std::optional<std::wstring> computer_name();
std::optional<std::wstring> user_name();

std::string cpu_model_name(); // "" when unknown
std::string cpu_vendor();     // "" when unknown

// One record of the system's logical-processor information: a core with the mask of its logical
// processors, a package, or another relationship (caches, nodes) that counting skips.
struct logical_processor_entry {
    enum class kind { core, package, other };
    kind relationship = kind::other;
    std::uint64_t processor_mask = 0;
};
std::vector<logical_processor_entry> logical_processor_information();

struct memory_figures {
    std::uint64_t physical_available = 0;
    std::uint64_t physical_total = 0;
    std::uint64_t virtual_available = 0;
    std::uint64_t virtual_total = 0;
};
memory_figures read_memory(); // zeros when unknown

struct version_quad {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t build = 0;
};
// Version of the operating system's kernel. Never fails: zeros when it cannot be read.
version_quad kernel_version();

// Name of the operating-system family: "Windows NT" on Windows, "Linux" on Linux.
std::string os_family_name();

// A human-readable name of the operating system release ("Windows 10", "Debian GNU/Linux 12", ...).
std::string os_display_name();

} // namespace corvanta::platform
