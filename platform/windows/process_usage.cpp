/*
 * Reads CPU times and the working set of the current process. Times stay as raw 100-nanosecond
 * FILETIME counts, and the current system time is returned with them, so callers can compare the
 * time used with the time elapsed since creation.
 */
#include "platform/process_usage.h"

#include <windows.h>
#include <psapi.h>

namespace corvanta::platform {
namespace {

std::uint64_t ticks(const FILETIME& time)
{
    // Joins the two 32-bit halves; for example, high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

std::optional<process_times> current_process_times()
{
    FILETIME creation{}, exit{}, kernel{}, user{}, now{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return std::nullopt;
    }
    GetSystemTimeAsFileTime(&now);
    return process_times{ticks(creation), ticks(kernel), ticks(user), ticks(now)};
}

std::optional<std::uint64_t> current_working_set()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return std::nullopt;
    }
    return counters.WorkingSetSize;
}

} // namespace corvanta::platform
