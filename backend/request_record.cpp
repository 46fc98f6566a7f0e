#include "backend/request_record.h"

#include <chrono>
#include <cstdio>

#include "core/utilities.h"

namespace corvanta::http_comm {

namespace {

// "." and ".." are kept by percent-encoding, but as a whole path segment they would be resolved away
// (by libcurl, proxies and servers alike) and move the request to another resource.
std::string encode_path_value(const std::string& value)
{
    if (value == ".") {
        return "%2E";
    }
    if (value == "..") {
        return "%2E%2E";
    }
    return url_encode(value);
}

} // namespace

error::code substitute_path_params(std::string& url, const param_list& params)
{
    for (const auto& [name, value] : params) {
        const std::string placeholder = "{" + name + "}";
        const auto at = url.find(placeholder);
        if (at == std::string::npos) {
            return error::code::url_placeholder_missing;
        }
        url.replace(at, placeholder.size(), encode_path_value(value));
    }
    return error::code::ok;
}

error::code append_query_params(std::string& url, const param_list& params)
{
    if (params.empty()) {
        return error::code::ok;
    }
    url += '?';
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i != 0) {
            url += '&';
        }
        url += params[i].first;
        url += '=';
        url += url_encode(params[i].second);
    }
    return error::code::ok;
}

std::string make_trace_id()
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(seconds));
    return std::string(hex) + "-" + make_guid_string(false);
}

} // namespace corvanta::http_comm
