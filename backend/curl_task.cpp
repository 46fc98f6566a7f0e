#include "backend/curl_task.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace corvanta::http_comm_impl {

curl_task::curl_task()
{
    std::lock_guard lock(mutex_);
    easy_ = curl_easy_init();
}

curl_task::~curl_task()
{
    std::lock_guard lock(mutex_);
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
    }
    curl_slist_free_all(header_list_);
}

bool curl_task::add_header(const std::string& name, const std::string& value)
{
    // "Name:" with nothing after it tells libcurl to leave out a header it would add itself.
    const std::string line = value.empty() ? name + ":" : name + ": " + value;
    curl_slist* extended = curl_slist_append(header_list_, line.c_str());
    if (extended == nullptr) {
        return false;
    }
    header_list_ = extended;
    return true;
}

void curl_task::reset()
{
    {
        std::lock_guard lock(mutex_);
        if (easy_ != nullptr) {
            curl_easy_reset(easy_);
        }
        curl_slist_free_all(header_list_);
        header_list_ = nullptr;
    }
    // An idle record must not keep a large upload alive until it is reused or freed.
    body = request_body();
    upload_reader.reset();
    response = response_block{};
    completion = nullptr;
    request_id = 0;
}

std::size_t curl_task::write_body(char* data, std::size_t size, std::size_t count, void* user_data)
{
    auto* block = static_cast<response_block*>(user_data);
    const std::size_t bytes = size * count;
    if (bytes > max_response_body_bytes - std::min(block->body.size(), max_response_body_bytes)) {
        return 0;
    }
    try {
        block->body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && http_comm::header_name_equals(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::size_t curl_task::write_header(char* data, std::size_t size, std::size_t count, void* user_data)
{
    auto* block = static_cast<response_block*>(user_data);
    const std::size_t bytes = size * count;
    block->header_bytes += bytes;
    if (block->header_bytes > max_response_header_bytes) {
        return 0;
    }
    const std::string_view line(data, bytes);
    // A status line can carry ": " in its reason text; it is not a header.
    if (line.starts_with("HTTP/")) {
        return bytes;
    }
    const auto separator = line.find(": ");
    if (separator == std::string_view::npos) {
        return bytes;
    }
    std::string_view value = line.substr(separator + 2);
    if (const auto line_end = value.find("\r\n"); line_end != std::string_view::npos) {
        value = value.substr(0, line_end);
    }
    try {
        if (starts_with_ignoring_case(line, "Content-Length: ")) {
            // Only a hint for the first allocation: the peer's figure is capped, never trusted.
            std::uint64_t announced = 0;
            std::from_chars(value.data(), value.data() + value.size(), announced);
            block->body.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(announced, max_body_reserve_bytes)));
        }
        block->headers.push_back({std::string(line.substr(0, separator)), std::string(value)});
    } catch (...) {
        return 0;
    }
    return bytes;
}

} // namespace corvanta::http_comm_impl
