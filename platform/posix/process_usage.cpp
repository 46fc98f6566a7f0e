/*
 * Reads the calling process's CPU times and resident memory from getrusage and /proc, with every
 * time in 100 ns units. Creation time is rebuilt from boot time plus the process's start offset,
 * so it is on the same wall clock that `now` is read from.
 */
#include "platform/process_usage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace corvanta::platform {
namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;

std::uint64_t to_ticks(const timeval& value)
{
    // Microseconds become 100 ns units when multiplied by 10: 1 s and 250000 us give 10,000,000 +
    // 2,500,000 = 12,500,000.
    return static_cast<std::uint64_t>(value.tv_sec) * ticks_per_second + static_cast<std::uint64_t>(value.tv_usec) * 10;
}

// The process's start, in 100 ns units since 1970: boot time (/proc/stat "btime") plus the start
// offset in clock ticks (/proc/self/stat field 22).
std::optional<std::uint64_t> creation_time()
{
    std::ifstream stat_file("/proc/self/stat");
    std::string line;
    if (!std::getline(stat_file, line)) {
        return std::nullopt;
    }
    // The command name may hold blanks and parentheses; the fields after it start past the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // Skipping the ')' and the blank after it lands on field 3, which is why the index below
    // starts at 3.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            start_ticks = std::stoull(field);
            break;
        }
    }
    std::ifstream boot_file("/proc/stat");
    unsigned long long boot_seconds = 0;
    while (std::getline(boot_file, line)) {
        if (line.rfind("btime ", 0) == 0) {
            boot_seconds = std::stoull(line.substr(6));
        }
    }
    const long clock_ticks = sysconf(_SC_CLK_TCK);
    if (boot_seconds == 0 || clock_ticks <= 0) {
        return std::nullopt;
    }
    // Multiplying before dividing keeps the fraction of a second: at 100 clock ticks per second,
    // 250 ticks give 25,000,000 units, that is 2.5 s.
    return boot_seconds * ticks_per_second + start_ticks * ticks_per_second / static_cast<std::uint64_t>(clock_ticks);
}

} // namespace

std::optional<process_times> current_process_times()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> creation;
    // std::stoull throws on a malformed field, and any such failure makes the whole answer empty.
    try {
        creation = creation_time();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!creation) {
        return std::nullopt;
    }
    const auto now = std::chrono::duration_cast<std::chrono::duration<std::uint64_t, std::ratio<1, ticks_per_second>>>(
        std::chrono::system_clock::now().time_since_epoch());
    return process_times{*creation, to_ticks(usage.ru_stime), to_ticks(usage.ru_utime), now.count()};
}

std::optional<std::uint64_t> current_working_set()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long size_pages = 0;
    unsigned long long resident_pages = 0;
    if (!(statm >> size_pages >> resident_pages)) {
        return std::nullopt;
    }
    // The second statm field counts resident pages, so 1000 pages of 4096 bytes give 4,096,000
    // bytes.
    return resident_pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace corvanta::platform
