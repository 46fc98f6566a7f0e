// One pooled transfer: a libcurl easy handle kept across requests, the current request's header list
// and body (with the open file of a file body), and the block that libcurl's write and header
// callbacks fill with the answer.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/curl_file_upload.h"
#include "backend/http_response.h"

namespace corvanta::http_comm_impl {

using http_comm::http_header;
using http_comm::raw_completion;
using http_comm::request_body;

// Ceilings on what a peer can make us store. Crossing one aborts the transfer (reported as a failure)
// instead of growing memory without bound.
inline constexpr std::size_t max_response_body_bytes = std::size_t{64} << 20;
inline constexpr std::size_t max_response_header_bytes = std::size_t{256} << 10;
// Most body bytes reserved up front on a peer's "Content-Length"; larger bodies grow as they arrive.
inline constexpr std::size_t max_body_reserve_bytes = std::size_t{1} << 20;

struct response_block {
    std::uint32_t status = 0;
    std::int32_t curl_code = 0;
    std::string url;
    std::vector<http_header> headers;
    std::string body;
    std::size_t header_bytes = 0;
};

class curl_task {
public:
    curl_task();
    ~curl_task();
    curl_task(const curl_task&) = delete;
    curl_task& operator=(const curl_task&) = delete;

    CURL* easy() const { return easy_; }
    curl_slist* header_list() const { return header_list_; }

    // Appends "name: value" to the header list; false when libcurl could not extend it.
    bool add_header(const std::string& name, const std::string& value);

    // Idle again: options back to libcurl's defaults, no header list, no request body (a file body's
    // file closed), empty answer and completion.
    void reset();

    // libcurl callbacks; `user_data` is the record's response block. They never throw.
    static std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user_data);
    static std::size_t write_header(char* data, std::size_t size, std::size_t count, void* user_data);

    std::uint64_t request_id = 0;
    request_body body;
    std::unique_ptr<file_upload_reader> upload_reader; // set while a file body is sent
    raw_completion completion;
    response_block response;

private:
    CURL* easy_ = nullptr;
    curl_slist* header_list_ = nullptr;
    std::mutex mutex_;
};

} // namespace corvanta::http_comm_impl
