#pragma once

// One request kind per backend operation: body record, answer record and the status that counts
// as success. The builders fill them; send_request takes them from there.

#include "backend/records/request_bodies.h"
#include "backend/records/response_records.h"
#include "backend/request_record.h"

#include <cstdint>

namespace corvanta::http_comm {

struct check_release_json : request_record<no_body, types::release_json> {
    static constexpr std::uint32_t expected_status = 200;
};

struct create_new_session : request_record<new_session_info, types::session_created_info> {
    static constexpr std::uint32_t expected_status = 201;
    static std::string write_body(const new_session_info& body) { return to_json(body); }
};

struct create_new_session_on_editor : request_record<new_session_on_editor_info, types::session_created_info> {
    static constexpr std::uint32_t expected_status = 201;
    static std::string write_body(const new_session_on_editor_info& body) { return to_json(body); }
};

struct create_session_metadata : request_record<session_metadata_info, types::create_session_metadata_info> {
    static constexpr std::uint32_t expected_status = 201;
    static std::string write_body(const session_metadata_info& body) { return to_json(body); }
};

// The file's first bytes go out as they are, read from disk while they are sent.
struct file_upload_session_metadata : request_record<file_body, void> {
    static constexpr std::uint32_t expected_status = 200;
};

struct update_session_with_external_user_id : request_record<external_user_id_info, void> {
    static constexpr std::uint32_t expected_status = 204;
    static std::string write_body(const external_user_id_info& body) { return to_json(body); }
};

struct update_session_with_distribution_platform_name : request_record<distribution_platform_name_info, void> {
    static constexpr std::uint32_t expected_status = 204;
    static std::string write_body(const distribution_platform_name_info& body) { return to_json(body); }
};

} // namespace corvanta::http_comm
