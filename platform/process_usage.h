// CPU times and memory of the calling process.
#pragma once

#include <cstdint>
#include <optional>

namespace corvanta::platform {

// All in 100 ns units. `creation` and `now` are read on one wall clock, so their difference is the
// process's age; `kernel` and `user` are CPU time spent since it started, over all its threads.
struct process_times {
    std::uint64_t creation = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
    std::uint64_t now = 0;
};

std::optional<process_times> current_process_times();

// Bytes of the process's memory that are resident (the working set); empty when unknown.
std::optional<std::uint64_t> current_working_set();

} // namespace corvanta::platform
