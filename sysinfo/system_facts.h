// Machine facts for the session record, the info_get_ exports and the profiler.
//
// Text getters keep their result in a process-lifetime cache and return its characters; the pointer
// stays valid until the same getter runs again. Two calls of one getter must not overlap.
#pragma once

#include "sysinfo/iware.h"

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

namespace corvanta {

const char* query_os_architecture();
const char* query_computer_name();
const char* query_host_user_name();
const char* query_cpu_name();
const char* query_os_name();
const char* query_os_version();
std::uint64_t query_total_physical_memory();
std::uint32_t query_logical_cpu_count();
const char* dxdiag_report_file_name();

// The texts behind the getters. A name read from the system is no name when it could not be read or
// is longer than the system's buffer of `max_chars` characters; otherwise its UTF-8 is cut to 32 bytes.
std::optional<std::string> name_text(const std::optional<std::wstring>& name, std::size_t max_chars);
// "10.0.19041 build 3636"; without the build part when the build is 0.
std::string os_version_text(const iware::os_info& info);

} // namespace corvanta
