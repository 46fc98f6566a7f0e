/*
 * Turns each backend operation into one queued request. Every sender checks that the
 * pending-request pool exists, default-constructs its request kind, and lets the matching builder
 * fill method, URL, headers and body and take the callback. It then moves the finished record into
 * send_request. The order is check, build, send, so a refused call builds nothing. Whatever
 * send_request returns is passed back as it is, and the backend's answer reaches the callback only
 * later.
 */
#include "backend/requests/request_senders.h"

#include "backend/request_task.h"
#include "backend/requests/request_builders.h"

namespace corvanta::http_comm {

namespace {

// Nothing is built when there is no pool to take the request.
bool transport_running()
{
    // A null singleton is the only refusal: settings such as an empty URL or api key pass this
    // check and go out as they are.
    return singleton<pending_request_pool>::get() != nullptr;
}

} // namespace

error::code send_check_release_json(const std::string& url, check_release_json::callback_type callback)
{
    if (!transport_running()) {
        // Returned before the builder runs, so no trace id is made, and the callback, never moved
        // into a record, is dropped without being called.
        return error::code::request_pool_missing;
    }
    check_release_json request;
    // The release read takes only a URL: no namespace, version or api key goes into it, and the
    // builder adds no header.
    build_check_release_json(request, url, std::move(callback));
    // The record, now carrying the callback, is handed over with std::move; the result says
    // whether it was queued, not how the backend answered.
    return send_request(std::move(request));
}

error::code send_create_new_session(const std::string& base_url, const std::string& namespace_,
                                    const std::string& game_version_id, const std::string& api_key,
                                    const new_session_info& body, create_new_session::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    create_new_session request;
    build_create_new_session(request, base_url, namespace_, game_version_id, api_key, body, std::move(callback));
    return send_request(std::move(request));
}

error::code send_create_new_session_on_editor(const std::string& base_url, const std::string& namespace_,
                                              const std::string& game_version_id, const std::string& api_key,
                                              const new_session_on_editor_info& body,
                                              create_new_session_on_editor::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    create_new_session_on_editor request;
    build_create_new_session_on_editor(request, base_url, namespace_, game_version_id, api_key, body,
                                       std::move(callback));
    return send_request(std::move(request));
}

error::code send_create_session_metadata(const std::string& base_url, const std::string& namespace_,
                                         const std::string& game_version_id, const std::string& session_id,
                                         const std::string& api_key, const session_metadata_info& body,
                                         create_session_metadata::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    create_session_metadata request;
    // Here session_id comes before api_key, while the update senders take api_key first; both are
    // strings, so a swapped pair compiles unnoticed.
    build_create_session_metadata(request, base_url, namespace_, game_version_id, session_id, api_key, body,
                                  std::move(callback));
    return send_request(std::move(request));
}

error::code send_file_upload_session_metadata(const std::string& url, const std::string& path,
                                              std::uint64_t byte_count,
                                              file_upload_session_metadata::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    file_upload_session_metadata request;
    // No file is opened here: the record holds only the upload URL, path and byte count, and the
    // bytes are read while each attempt sends them.
    build_file_upload_session_metadata(request, url, path, byte_count, std::move(callback));
    return send_request(std::move(request));
}

error::code send_update_session_with_external_user_id(const std::string& base_url, const std::string& namespace_,
                                                      const std::string& game_version_id,
                                                      const std::string& api_key, const std::string& session_id,
                                                      const std::string& external_user_id,
                                                      update_session_with_external_user_id::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    update_session_with_external_user_id request;
    // api_key precedes session_id in this call; a swap would still compile and send the wrong
    // values.
    build_update_session_with_external_user_id(request, base_url, namespace_, game_version_id, api_key, session_id,
                                               external_user_id, std::move(callback));
    return send_request(std::move(request));
}

error::code send_update_session_with_distribution_platform_name(
    const std::string& base_url, const std::string& namespace_, const std::string& game_version_id,
    const std::string& api_key, const std::string& session_id, const std::string& platform_name,
    update_session_with_distribution_platform_name::callback_type callback)
{
    if (!transport_running()) {
        return error::code::request_pool_missing;
    }
    update_session_with_distribution_platform_name request;
    build_update_session_with_distribution_platform_name(request, base_url, namespace_, game_version_id, api_key,
                                                         session_id, platform_name, std::move(callback));
    return send_request(std::move(request));
}

} // namespace corvanta::http_comm
