// Low-level machine queries. No locks of their own: callers take hardware_info_mutex where needed.
#pragma once

#include "platform/machine_facts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::iware {

struct processor_counts {
    std::uint32_t logical = 0;
    std::uint32_t physical = 0;
    std::uint32_t packages = 0;
};

struct memory_status {
    std::uint64_t physical_available = 0;
    std::uint64_t physical_total = 0;
    std::uint64_t virtual_available = 0;
    std::uint64_t virtual_total = 0;
};

struct kernel_version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t build = 0;
};

struct os_info {
    std::string name;
    std::string full_name;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t build = 0;
};

processor_counts count_processors();
processor_counts count_processors(const std::vector<platform::logical_processor_entry>& entries);
std::string read_cpu_model_name();
std::string read_cpu_vendor();
memory_status read_memory_status();
kernel_version read_kernel_version();
os_info read_os_info();
std::string os_display_name();
// The last step of stopping the gathering. Empty: the provider, its containers and COM on the gathering
// thread are kept for the life of the process, so nothing is released here.
void shutdown_hook();

} // namespace corvanta::iware
