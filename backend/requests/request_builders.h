#pragma once

// What goes on the wire for each backend operation: method, URL, headers in sending order, body.
// Each builder fills a fresh record once; every attempt of the request then sends it unchanged,
// trace header included. Builders check nothing: empty settings go out as they are.

#include "backend/requests/request_kinds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::http_comm {

inline constexpr const char* trace_header_name = "X-Qx-Traceid";

// "Content-Type", "Authorization", "Accept" and a fresh trace header, in this order.
std::vector<http_header> standard_headers(const std::string& api_key);

void build_create_new_session(create_new_session& request, const std::string& base_url,
                              const std::string& namespace_, const std::string& game_version_id,
                              const std::string& api_key, const new_session_info& body,
                              create_new_session::callback_type callback);

void build_create_new_session_on_editor(create_new_session_on_editor& request, const std::string& base_url,
                                        const std::string& namespace_, const std::string& game_version_id,
                                        const std::string& api_key, const new_session_on_editor_info& body,
                                        create_new_session_on_editor::callback_type callback);

void build_create_session_metadata(create_session_metadata& request, const std::string& base_url,
                                   const std::string& namespace_, const std::string& game_version_id,
                                   const std::string& session_id, const std::string& api_key,
                                   const session_metadata_info& body,
                                   create_session_metadata::callback_type callback);

// `url` is the upload address from the backend's answer, used unchanged. The body is the first
// `byte_count` bytes of the file at `path`, read only while each attempt sends them.
void build_file_upload_session_metadata(file_upload_session_metadata& request, const std::string& url,
                                        const std::string& path, std::uint64_t byte_count,
                                        file_upload_session_metadata::callback_type callback);

void build_update_session_with_external_user_id(update_session_with_external_user_id& request,
                                                const std::string& base_url, const std::string& namespace_,
                                                const std::string& game_version_id, const std::string& api_key,
                                                const std::string& session_id, const std::string& external_user_id,
                                                update_session_with_external_user_id::callback_type callback);

void build_update_session_with_distribution_platform_name(
    update_session_with_distribution_platform_name& request, const std::string& base_url,
    const std::string& namespace_, const std::string& game_version_id, const std::string& api_key,
    const std::string& session_id, const std::string& platform_name,
    update_session_with_distribution_platform_name::callback_type callback);

// `url` is the release information address, used whole; the request carries no header of its own.
void build_check_release_json(check_release_json& request, const std::string& url,
                              check_release_json::callback_type callback);

// The profiling upload: its request kind lives with the profiler's record, which supplies the body
// writer. Three headers, without "Accept".
template <class Kind>
void build_submit_profiling_data(Kind& request, const std::string& base_url, const std::string& namespace_,
                                 const std::string& game_version_id, const std::string& api_key,
                                 const typename Kind::body_type& body, typename Kind::callback_type callback)
{
    request.method = method_put;
    request.url = base_url + "/data/public/namespaces/{namespace}/versions/{gameVersionId}";
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + api_key},
                       {trace_header_name, make_trace_id()}};
    request.path_params = {{"namespace", namespace_}, {"gameVersionId", game_version_id}};
    request.body = body;
    complete_request(request, std::move(callback));
}

} // namespace corvanta::http_comm
