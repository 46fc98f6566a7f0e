/*
 * Facts about the machine and user for callers outside the inventory. Each text getter stores its
 * result in a string of its own and returns that string's characters, so the pointer stays valid
 * until the same getter runs again. Computer and user names go through name_text: a missing or
 * over-long name becomes "Unknown", any other is converted to UTF-8 and cut to 32 bytes. Getters
 * built on iware queries take hardware_info_mutex and wait for a gathering in progress; the name
 * and architecture getters do not.
 */
#include "sysinfo/system_facts.h"

#include "core/utilities.h"
#include "platform/machine_facts.h"
#include "sysinfo/hardware_info_mutex.h"
#include "sysinfo/iware.h"

#include <mutex>
#include <optional>
#include <string>

namespace corvanta {
namespace {

constexpr std::size_t name_limit_bytes = 32;
constexpr std::size_t fact_limit_bytes = 64;

// Limits of the system buffers the names are read into: 15 characters for a computer name,
// 256 for a user name; a longer name is a failed read.
constexpr std::size_t computer_name_max_chars = 15;
constexpr std::size_t user_name_max_chars = 256;

const char* const unknown_text = "Unknown";

std::string architecture_cache;
std::string computer_name_cache;
std::string cpu_name_cache;
std::string os_name_cache;
std::string os_version_cache;
std::string user_name_cache;

// The cache is replaced on each call, which is what ends the life of the pointer an earlier call
// returned.
const char* keep(std::string& cache, std::string value)
{
    cache = std::move(value);
    return cache.c_str();
}

const char* name_fact(std::string& cache, const std::optional<std::wstring>& name, std::size_t max_chars)
{
    const auto text = name_text(name, max_chars);
    // "Unknown" is a string literal, so on failure the cache is left as it was.
    return text ? keep(cache, *text) : unknown_text;
}

} // namespace

std::optional<std::string> name_text(const std::optional<std::wstring>& name, std::size_t max_chars)
{
    // The length is counted in wide characters: a 15-character computer name passes, a
    // 16-character one is treated as unreadable.
    if (!name || name->size() > max_chars) {
        return std::nullopt;
    }
    // The 32-byte limit applies to the UTF-8 bytes, so a name of multi-byte characters can be cut
    // even when within its character limit.
    return utf8_truncate(wide_to_utf8(*name), name_limit_bytes);
}

std::string os_version_text(const iware::os_info& info)
{
    std::string text =
        std::to_string(info.major) + "." + std::to_string(info.minor) + "." + std::to_string(info.patch);
    // A zero build is left out: {10, 0, 19041, 0} gives "10.0.19041", and build 3636 adds " build
    // 3636".
    if (info.build != 0) {
        text += " build " + std::to_string(info.build);
    }
    return utf8_truncate(text, fact_limit_bytes);
}

const char* query_os_architecture()
{
    // A fixed text; no system query is made.
    return keep(architecture_cache, "x64");
}

const char* query_computer_name()
{
    return name_fact(computer_name_cache, platform::computer_name(), computer_name_max_chars);
}

const char* query_host_user_name()
{
    return name_fact(user_name_cache, platform::user_name(), user_name_max_chars);
}

const char* query_cpu_name()
{
    // The lock keeps this read from interleaving with a gathering that uses the same system
    // queries.
    std::lock_guard lock(hardware_info_mutex);
    return keep(cpu_name_cache, utf8_truncate(iware::read_cpu_model_name(), fact_limit_bytes));
}

const char* query_os_name()
{
    std::lock_guard lock(hardware_info_mutex);
    return keep(os_name_cache, utf8_truncate(iware::read_os_info().name, fact_limit_bytes));
}

const char* query_os_version()
{
    std::lock_guard lock(hardware_info_mutex);
    return keep(os_version_cache, os_version_text(iware::read_os_info()));
}

std::uint64_t query_total_physical_memory()
{
    std::lock_guard lock(hardware_info_mutex);
    // Only the physical total of the memory figures is returned.
    return iware::read_memory_status().physical_total;
}

std::uint32_t query_logical_cpu_count()
{
    std::lock_guard lock(hardware_info_mutex);
    return iware::count_processors().logical;
}

const char* dxdiag_report_file_name()
{
    return "DxDiagOutput.txt";
}

} // namespace corvanta
