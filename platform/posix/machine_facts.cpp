// Linux answers to the machine-fact queries: the host and user database, /proc and /sys.
#include "platform/machine_facts.h"

#include "core/utilities.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace corvanta::platform {
namespace {

std::string read_first_line(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The value of the first "key : value" line of a /proc file whose key matches.
std::string proc_value(const std::string& path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        auto name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.pop_back();
        }
        if (name != key) {
            continue;
        }
        const auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

std::uint64_t meminfo_bytes(const std::string& key)
{
    const auto value = proc_value("/proc/meminfo", key); // "16318480 kB"
    return value.empty() ? 0 : std::stoull(value) * 1024;
}

} // namespace

// Windows names a machine by the short form of its host name: the first label, at most 15 characters.
// Linux host names are often longer; they are shortened the same way rather than reported as unknown.
std::optional<std::wstring> computer_name()
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return std::nullopt;
    }
    std::wstring name = utf8_to_wide(buffer);
    name = name.substr(0, name.find(L'.'));
    return name.substr(0, std::min<std::size_t>(name.size(), 15));
}

std::optional<std::wstring> user_name()
{
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return utf8_to_wide(found->pw_name);
}

std::string cpu_model_name()
{
    return proc_value("/proc/cpuinfo", "model name");
}

std::string cpu_vendor()
{
    return proc_value("/proc/cpuinfo", "vendor_id");
}

std::vector<logical_processor_entry> logical_processor_information()
{
    // One core entry per (package, core) pair with the mask of its logical processors, then one
    // package entry per package: the shape of the system's own processor relationship table.
    std::map<std::pair<int, int>, std::uint64_t> cores;
    std::set<int> packages;
    for (int cpu = 0; cpu < 64; ++cpu) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const auto core = read_first_line(base + "core_id");
        const auto package = read_first_line(base + "physical_package_id");
        if (core.empty() || package.empty()) {
            continue;
        }
        const int package_id = std::stoi(package);
        cores[{package_id, std::stoi(core)}] |= std::uint64_t{1} << cpu;
        packages.insert(package_id);
    }
    std::vector<logical_processor_entry> entries;
    for (const auto& [key, mask] : cores) {
        entries.push_back({logical_processor_entry::kind::core, mask});
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        entries.push_back({logical_processor_entry::kind::package, 0});
    }
    return entries;
}

memory_figures read_memory()
{
    // Virtual figures describe the user-mode address space of a 64-bit process (47 bits), less what
    // this process has reserved, as the Windows memory status reports them.
    constexpr std::uint64_t user_address_space = (std::uint64_t{1} << 47) - (std::uint64_t{1} << 16);
    memory_figures figures;
    try {
        figures.physical_total = meminfo_bytes("MemTotal");
        figures.physical_available = meminfo_bytes("MemAvailable");
        const auto reserved = proc_value("/proc/self/status", "VmSize");
        const std::uint64_t used = reserved.empty() ? 0 : std::stoull(reserved) * 1024;
        figures.virtual_total = user_address_space;
        figures.virtual_available = used < user_address_space ? user_address_space - used : 0;
    } catch (const std::exception&) {
        return {};
    }
    return figures;
}

version_quad kernel_version()
{
    // "6.1.0-18-amd64": major.minor.patch, and the distribution's revision after the dash as build.
    utsname names{};
    if (uname(&names) != 0) {
        return {};
    }
    version_quad version;
    std::sscanf(names.release, "%u.%u.%u-%u", &version.major, &version.minor, &version.patch, &version.build);
    return version;
}

std::string os_family_name()
{
    return "Linux";
}

std::string os_display_name()
{
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            auto value = line.substr(12);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return "Linux";
}

} // namespace corvanta::platform
