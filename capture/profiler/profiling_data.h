// What the profiler uploads: one frame record per game frame since the last upload.
#pragma once

#include <corvanta/corvanta.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::profiler {

struct profiling_frame {
    std::uint8_t battery = 0;
    float cpu = 0;       // percent of the whole machine
    float frametime = 0; // milliseconds
    float gpu = 0;
    std::uint64_t memory = 0; // working set, KiB
};

// The body of the profiling upload. Its "functions" and each frame's "variables" are written as empty
// arrays: the backend expects the members, and nothing in the kit fills them.
struct profiling_data {
    std::string session_id;
    std::string timestamp_start;
    std::uint64_t tick_start = 0;
    std::vector<profiling_frame> frames;

    std::string to_json() const;
};

// What the backend's session answer names as profiling targets; kept for the profiler's lifetime.
struct profiling_targets {
    std::uint32_t pdb_age = 0;
    std::string pdb_guid;
    std::string public_module;
    std::vector<types::game_symbol> game_symbols;
    std::vector<types::game_variable> game_variables;

    void assign(std::uint32_t age, const std::string& guid, const std::string& module,
                const std::vector<types::game_symbol>& symbols, const std::vector<types::game_variable>& variables);
};

} // namespace corvanta::profiler
