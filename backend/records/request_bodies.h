/*
 * Declares the plain request bodies and their to_json writers: callers fill a struct, and to_json
 * turns it into the compact JSON text that is sent.
 */
#pragma once

// Bodies of the JSON requests sent to the backend, and their compact writers.

#include <cstdint>
#include <string>

namespace corvanta {

// Body of the game's session creation; to_json writes build_id first, then the other fields in the
// order they are declared here.
struct new_session_info {
    std::string build_id;
    std::string country;
    std::string computer_name;
    std::string user_name;
    std::string cpu;
    std::string game_version_id;
    std::string gpu;
    std::string gpu_driver;
    std::string locale;
    // Defaults to 0 and is written as a number, so a value left unset still appears in the body as
    // 0.
    std::uint64_t memory = 0;
    std::string operating_system;
    std::string operating_version;
    std::string renderer;
    std::string session_started_at;
    std::string system_architecture;
};

// The editor's session body: the same machine description without a build id.
struct new_session_on_editor_info {
    std::string country;
    std::string computer_name;
    std::string user_name;
    std::string cpu;
    std::string game_version_id;
    std::string gpu;
    std::string gpu_driver;
    std::string locale;
    std::uint64_t memory = 0;
    std::string operating_system;
    std::string operating_version;
    std::string renderer;
    std::string session_started_at;
    std::string system_architecture;
};

// to_json writes all three fields as strings, in this order.
struct session_metadata_info {
    std::string session_id;
    std::string filename;
    std::string type;
};

struct external_user_id_info {
    std::string external_user_id;
};

struct distribution_platform_name_info {
    std::string distribution_platform_name;
};

std::string to_json(const new_session_info& body);
std::string to_json(const new_session_on_editor_info& body);
std::string to_json(const session_metadata_info& body);
std::string to_json(const external_user_id_info& body);
std::string to_json(const distribution_platform_name_info& body);

} // namespace corvanta
