// Machine facts for the session record, the info_get_ exports and the profiler.
//
// Text getters keep their result in a process-lifetime cache and return its characters; the pointer
// stays valid until the same getter runs again. Two calls of one getter must not overlap.
#pragma once

#include <cstdint>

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

} // namespace corvanta
