// The hardware report "DxDiagOutput.txt" of a crash folder: a System section from the machine's facts,
// then one section per list of the gathered device inventory.
#pragma once

#include "sysinfo/hardware_info.h"
#include "sysinfo/iware.h"

#include <corvanta/corvanta.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

namespace corvanta {

// What the System section shows.
struct report_system_facts {
    iware::os_info os;
    std::string cpu_vendor;
    std::string cpu_model_name;
    iware::processor_counts processors;
    iware::memory_status memory;
};

// Read from the system directly, not through the cached fact getters: those take the mutex that the
// report already holds.
report_system_facts read_report_system_facts();

// The nine sections of the report, one line end ('\n') after each line.
void write_report_sections(std::ostream& out, const report_system_facts& facts, const hardware_info_lists& lists);

// 0 when the sections were written; 45 (dxdiag_report_not_written) when the file cannot be opened or the
// gathering has not ended, in which case an empty file remains if it could be opened. Waits for a
// gathering in progress until `wait_until`, and not at all when called from inside the gathering (a crash
// on the gathering thread), whose lists may be half built. Numbers are written in the classic locale,
// whatever the game made its global one.
error::code write_dxdiag_report(const std::filesystem::path& file, std::chrono::steady_clock::time_point wait_until);

} // namespace corvanta
