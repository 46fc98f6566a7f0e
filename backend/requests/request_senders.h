#pragma once

// One sender per backend operation: builds the request and hands it to the pending-request pool.
// 0 means queued, not answered: the outcome reaches the callback inside `tick`. 10 when the transport
// is not running; the callback is then never called.

#include "backend/requests/request_kinds.h"

#include <corvanta/corvanta.h>

#include <cstdint>
#include <string>

namespace corvanta::http_comm {

error::code send_check_release_json(const std::string& url, check_release_json::callback_type callback);

error::code send_create_new_session(const std::string& base_url, const std::string& namespace_,
                                    const std::string& game_version_id, const std::string& api_key,
                                    const new_session_info& body, create_new_session::callback_type callback);

error::code send_create_new_session_on_editor(const std::string& base_url, const std::string& namespace_,
                                              const std::string& game_version_id, const std::string& api_key,
                                              const new_session_on_editor_info& body,
                                              create_new_session_on_editor::callback_type callback);

error::code send_create_session_metadata(const std::string& base_url, const std::string& namespace_,
                                         const std::string& game_version_id, const std::string& session_id,
                                         const std::string& api_key, const session_metadata_info& body,
                                         create_session_metadata::callback_type callback);

// Uploads the first `byte_count` bytes of the file at `path`, streamed from disk by the transport: a
// metadata file may be gigabytes long. An attempt that finds the file gone or holding fewer bytes
// fails without sending anything (status 0).
error::code send_file_upload_session_metadata(const std::string& url, const std::string& path,
                                              std::uint64_t byte_count,
                                              file_upload_session_metadata::callback_type callback);

error::code send_update_session_with_external_user_id(const std::string& base_url, const std::string& namespace_,
                                                      const std::string& game_version_id,
                                                      const std::string& api_key, const std::string& session_id,
                                                      const std::string& external_user_id,
                                                      update_session_with_external_user_id::callback_type callback);

error::code send_update_session_with_distribution_platform_name(
    const std::string& base_url, const std::string& namespace_, const std::string& game_version_id,
    const std::string& api_key, const std::string& session_id, const std::string& platform_name,
    update_session_with_distribution_platform_name::callback_type callback);

} // namespace corvanta::http_comm
