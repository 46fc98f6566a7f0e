/*
 * Fills each backend request kind before it is sent: method, full URL with {placeholders},
 * headers, path parameters and body. Each builder then hands the record to complete_request, which
 * writes the body text, substitutes the path parameters and stores the callback. The session
 * endpoints share one path template and standard_headers, which carry the API key and a fresh
 * trace id. The file upload and the release check take a ready URL instead and send no
 * authorization header. The body must be set before complete_request, because write_body reads
 * request.body there.
 */
#include "backend/requests/request_builders.h"

namespace corvanta::http_comm {

namespace {

// Placeholders stay literal until complete_request replaces each {name} with its percent-encoded
// value; a session id of ".." becomes %2E%2E, so it cannot climb out of the sessions path.
const std::string sessions_path = "/profiling/public/namespaces/{namespace}/versions/{gameVersionId}/sessions";
// Built from sessions_path during static initialisation; it is defined after sessions_path in this
// file, so sessions_path is already set.
const std::string session_path = sessions_path + "/{sessionId}";

// The game's session and the editor's differ only in their body.
template <class Request, class Body>
void build_session_creation(Request& request, const std::string& base_url, const std::string& namespace_,
                            const std::string& game_version_id, const std::string& api_key, const Body& body,
                            typename Request::callback_type callback)
{
    request.method = method_post;
    request.url = base_url + sessions_path;
    request.headers = standard_headers(api_key);
    // Only namespace and gameVersionId are substituted, because the collection URL has no
    // {sessionId}.
    request.path_params = {{"namespace", namespace_}, {"gameVersionId", game_version_id}};
    request.body = body;
    complete_request(request, std::move(callback));
}

} // namespace

std::vector<http_header> standard_headers(const std::string& api_key)
{
    // A new trace id is made on every call, so each built request carries its own, and every retry
    // of that request resends the same one.
    return {{"Content-Type", "application/json"},
            {"Authorization", "Bearer " + api_key},
            {"Accept", "application/json"},
            {trace_header_name, make_trace_id()}};
}

void build_create_new_session(create_new_session& request, const std::string& base_url,
                              const std::string& namespace_, const std::string& game_version_id,
                              const std::string& api_key, const new_session_info& body,
                              create_new_session::callback_type callback)
{
    build_session_creation(request, base_url, namespace_, game_version_id, api_key, body, std::move(callback));
}

void build_create_new_session_on_editor(create_new_session_on_editor& request, const std::string& base_url,
                                        const std::string& namespace_, const std::string& game_version_id,
                                        const std::string& api_key, const new_session_on_editor_info& body,
                                        create_new_session_on_editor::callback_type callback)
{
    build_session_creation(request, base_url, namespace_, game_version_id, api_key, body, std::move(callback));
}

void build_create_session_metadata(create_session_metadata& request, const std::string& base_url,
                                   const std::string& namespace_, const std::string& game_version_id,
                                   const std::string& session_id, const std::string& api_key,
                                   const session_metadata_info& body,
                                   create_session_metadata::callback_type callback)
{
    request.method = method_post;
    // Metadata goes under one session, .../sessions/{sessionId}/metadata, with all three
    // placeholders replaced.
    request.url = base_url + session_path + "/metadata";
    request.headers = standard_headers(api_key);
    request.path_params = {{"namespace", namespace_}, {"gameVersionId", game_version_id}, {"sessionId", session_id}};
    request.body = body;
    complete_request(request, std::move(callback));
}

void build_file_upload_session_metadata(file_upload_session_metadata& request, const std::string& url,
                                        const std::string& path, std::uint64_t byte_count,
                                        file_upload_session_metadata::callback_type callback)
{
    request.method = method_put;
    request.url = url;
    // The upload URL is used as given, with no placeholders and no API key; Content-Length is
    // byte_count, the same count that limits how many of the file's first bytes the body sends.
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Content-Length", std::to_string(byte_count)},
                       {trace_header_name, make_trace_id()}};
    // The file is not read here; take_payload later turns this into a body that is read from disk
    // while it is sent.
    request.body = file_body{path, byte_count};
    complete_request(request, std::move(callback));
}

void build_update_session_with_external_user_id(update_session_with_external_user_id& request,
                                                const std::string& base_url, const std::string& namespace_,
                                                const std::string& game_version_id, const std::string& api_key,
                                                const std::string& session_id, const std::string& external_user_id,
                                                update_session_with_external_user_id::callback_type callback)
{
    request.method = method_put;
    // PUT on the session URL itself; the body holds only the external user id.
    request.url = base_url + session_path;
    request.headers = standard_headers(api_key);
    request.path_params = {{"namespace", namespace_}, {"gameVersionId", game_version_id}, {"sessionId", session_id}};
    request.body = external_user_id_info{external_user_id};
    complete_request(request, std::move(callback));
}

void build_update_session_with_distribution_platform_name(
    update_session_with_distribution_platform_name& request, const std::string& base_url,
    const std::string& namespace_, const std::string& game_version_id, const std::string& api_key,
    const std::string& session_id, const std::string& platform_name,
    update_session_with_distribution_platform_name::callback_type callback)
{
    request.method = method_put;
    // Same URL and method as the external-user-id update; only the body record differs.
    request.url = base_url + session_path;
    request.headers = standard_headers(api_key);
    request.path_params = {{"namespace", namespace_}, {"gameVersionId", game_version_id}, {"sessionId", session_id}};
    request.body = distribution_platform_name_info{platform_name};
    complete_request(request, std::move(callback));
}

void build_check_release_json(check_release_json& request, const std::string& url,
                              check_release_json::callback_type callback)
{
    // A plain GET with no headers and no path parameters: complete_request only appends an empty
    // query list, which leaves the URL unchanged, and then stores the callback.
    request.method = method_get;
    request.url = url;
    complete_request(request, std::move(callback));
}

} // namespace corvanta::http_comm
