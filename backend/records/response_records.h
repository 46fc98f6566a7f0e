#pragma once

// Records read from the backend's answers. `from_json` never fails: a body that
// is empty, not JSON, not an object, beyond the reading bounds of json_members.h,
// or of the wrong shape yields defaults, field by field.

#include <corvanta/corvanta.h>

#include "backend/http_response.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta {

// The backend's recording settings and feature flags for a new session.
struct session_configurations {
    std::uint32_t fps = 0;
    std::uint32_t kps = 0;
    std::uint32_t total_seconds = 0;
    std::string subtitle;
    bool enable_microprofile = false;
    bool enable_crashreporter = false;
    bool store_dxdiag = false;
    bool store_crash_video = false;
    bool enable_cpu_profiling = false;
    bool enable_gpu_profiling = false;
    bool enable_memory_profiling = false;
    bool enable_battery_profiling = false;
};

struct release_file {
    std::string type;
    std::string filename;
    std::string url;
    std::string sha512;
    std::string size;
};

struct release_entry {
    std::string version;
    std::string releaseNotesURL;
    std::string date;
    std::vector<release_file> files;
};

struct release_channel {
    release_entry latest;
    std::vector<release_entry> other;
};

namespace types {

struct session_created_info {
    session_configurations configurations;
    std::vector<game_symbol> game_symbols;
    std::vector<game_variable> game_variables;
    std::uint32_t pdb_age = 0;
    std::string pdb_guid;
    std::string public_module;
    std::string session_id;
};

struct create_session_metadata_info {
    std::string session_id;
    std::string filename;
    std::string type;
    std::string key;
    std::string url;
    std::string value;
};

struct release_json {
    release_channel sdk;
    release_channel cli;
};

} // namespace types

namespace http_comm {

// The typed answer of a request (http_response<T>) reads its record with these.
template <>
types::session_created_info from_json<types::session_created_info>(const std::string& body);
template <>
types::create_session_metadata_info from_json<types::create_session_metadata_info>(const std::string& body);
template <>
types::release_json from_json<types::release_json>(const std::string& body);

} // namespace http_comm

} // namespace corvanta
