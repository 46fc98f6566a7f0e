/*
 * Turns platform queries into the inventory's plain structs: processor counts from
 * logical-processor entries, CPU texts limited to fixed buffer sizes, memory figures, the kernel
 * version and an os_info that joins family name, display name and kernel version. None of these
 * functions locks; callers hold hardware_info_mutex where needed.
 */
#include "sysinfo/iware.h"

#include <bit>

namespace corvanta::iware {
namespace {

// The registry reads use fixed buffers (65 and 13 bytes); a longer value does not fit and reads as "".
std::string fitting(std::string text, std::size_t capacity_with_nul)
{
    // The strict comparison leaves room for the terminator: with a capacity of 13, a 12-character
    // vendor is kept and a 13-character one becomes empty.
    return text.size() < capacity_with_nul ? text : std::string();
}

} // namespace

processor_counts count_processors(const std::vector<platform::logical_processor_entry>& entries)
{
    using kind = platform::logical_processor_entry::kind;
    processor_counts counts;
    for (const auto& entry : entries) {
        // A core entry adds one physical core and one logical processor per set bit of its mask,
        // so a core with mask 0b11 counts 1 physical and 2 logical.
        if (entry.relationship == kind::core) {
            ++counts.physical;
            counts.logical += static_cast<std::uint32_t>(std::popcount(entry.processor_mask));
        } else if (entry.relationship == kind::package) {
            ++counts.packages;
        }
    }
    return counts;
}

processor_counts count_processors()
{
    return count_processors(platform::logical_processor_information());
}

std::string read_cpu_model_name()
{
    return fitting(platform::cpu_model_name(), 65);
}

std::string read_cpu_vendor()
{
    return fitting(platform::cpu_vendor(), 13);
}

memory_status read_memory_status()
{
    const auto figures = platform::read_memory();
    return {figures.physical_available, figures.physical_total, figures.virtual_available, figures.virtual_total};
}

kernel_version read_kernel_version()
{
    const auto version = platform::kernel_version();
    return {version.major, version.minor, version.patch, version.build};
}

os_info read_os_info()
{
    const auto kernel = read_kernel_version();
    return {platform::os_family_name(), os_display_name(), kernel.major, kernel.minor, kernel.patch, kernel.build};
}

std::string os_display_name()
{
    return platform::os_display_name();
}

void shutdown_hook() {}

} // namespace corvanta::iware
