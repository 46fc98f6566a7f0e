// The request record: one plain value per backend operation, built once and sent unchanged on every
// attempt (the trace header included).
//
// Declaring a request kind (one small header per backend operation):
//
//     struct update_session_with_external_user_id
//         : http_comm::request_record<std::string, void> {          // body record, answer type
//         static constexpr std::uint32_t expected_status = 204;     // the status that counts as success
//         static std::string write_body(const std::string& id);     // JSON text of the body (optional)
//     };
//
// Building and sending it (see request_task.h for send_request):
//
//     update_session_with_external_user_id request;
//     request.method = http_comm::method_put;
//     request.url = base_url + "/profiling/public/namespaces/{namespace}/versions/{gameVersionId}/sessions/{sessionId}";
//     request.headers = {...};
//     request.path_params = {{"namespace", ns}, {"gameVersionId", version}, {"sessionId", id}};
//     request.body = external_user_id;
//     http_comm::complete_request(request, std::move(callback));   // body text, path, query, callback
//     return http_comm::send_request(std::move(request));          // 0 = queued; the answer comes in tick
//
// A kind whose body is a file_body sends the file's first bytes as they are, read from disk while they
// are sent; any other kind sends `body_text`. A kind without body uses `no_body` and sends nothing.
#pragma once

#include <corvanta/corvanta.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/http_response.h"

namespace corvanta::http_comm {

inline constexpr const char* method_get = "GET";
inline constexpr const char* method_post = "POST";
inline constexpr const char* method_put = "PUT";

using param_list = std::vector<std::pair<std::string, std::string>>;

struct no_body {};

template <class Body, class Response>
struct request_record {
    using body_type = Body;
    using response_type = Response;
    using callback_type = std::function<void(const http_response<Response>&)>;

    const char* method = nullptr;
    std::string url;
    std::vector<http_header> headers;
    param_list path_params;
    param_list query_params;
    Body body{};
    std::string body_text;
    callback_type callback;
};

// Replaces the first "{name}" of each pair, in list order, by the percent-encoded value ("." and ".."
// as %2E, so that a value can never be a dot segment). 13 when a placeholder is missing: the pairs
// before it stay replaced, it and the later ones are not applied.
error::code substitute_path_params(std::string& url, const param_list& params);

// Appends "?name=value&..." with percent-encoded values; an empty list leaves the URL as it is.
error::code append_query_params(std::string& url, const param_list& params);

// Value of the trace header: whole seconds since 1970 in lower-case hex, "-", and 32 hex digits of a
// fresh GUID (nothing after the "-" when no GUID can be made).
std::string make_trace_id();

// Completes a filled record: body text, path parameters, query parameters, then the callback.
template <class Kind>
void complete_request(Kind& request, typename Kind::callback_type callback)
{
    if constexpr (requires {
                      { Kind::write_body(request.body) } -> std::convertible_to<std::string>;
                  }) {
        request.body_text = Kind::write_body(request.body);
    }
    substitute_path_params(request.url, request.path_params);
    append_query_params(request.url, request.query_params);
    request.callback = std::move(callback);
}

// The body every attempt of the request sends, kept once by the task for all its attempts.
template <class Kind>
request_body take_payload(Kind& request)
{
    if constexpr (std::is_same_v<typename Kind::body_type, file_body>) {
        return request_body::from_file(request.body.path, request.body.size);
    } else {
        return request_body::from_text(request.body_text);
    }
}

} // namespace corvanta::http_comm
