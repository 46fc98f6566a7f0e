// What travels between the request layer and the transport: header pairs, request bodies shared by
// every attempt of a request, the transport's untyped completion and the typed answer that callbacks see.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::http_comm {

struct http_header {
    std::string name;
    std::string value;
};

// HTTP header names are case-insensitive (and HTTP/2 sends them in lower case).
bool header_name_equals(std::string_view left, std::string_view right);

// Reads a response record from a body text. Each response record specialises it next to its own
// declaration; a specialisation never throws and yields a complete record whatever the text holds.
template <class T>
T from_json(const std::string& body);

template <class T>
struct http_response {
    std::uint32_t status = 0;
    std::int32_t curl_code = 0;
    std::string url;
    std::vector<http_header> headers;
    T data{};
    std::string body;

    http_response() = default;
    http_response(std::uint32_t status_, std::int32_t curl_code_, std::string url_,
                  std::vector<http_header> headers_, std::string body_)
        : status(status_), curl_code(curl_code_), url(std::move(url_)), headers(std::move(headers_)),
          data(from_json<T>(body_)), body(std::move(body_))
    {
    }
};

template <>
struct http_response<void> {
    std::uint32_t status = 0;
    std::int32_t curl_code = 0;
    std::string url;
    std::vector<http_header> headers;
    std::string body;

    http_response() = default;
    http_response(std::uint32_t status_, std::int32_t curl_code_, std::string url_,
                  std::vector<http_header> headers_, std::string body_)
        : status(status_), curl_code(curl_code_), url(std::move(url_)), headers(std::move(headers_)),
          body(std::move(body_))
    {
    }
};

// How the transport reports the end of an exchange: HTTP status (0 when no complete answer arrived),
// libcurl result code, URL, response headers in arrival order, response body.
using raw_completion = std::function<void(std::uint32_t status, std::int32_t curl_code, const std::string& url,
                                          const std::vector<http_header>& headers, const std::string& body)>;

// The body of a request kind that uploads a file: the first `size` bytes of the file at the UTF-8
// `path`, the size measured before the request was made.
struct file_body {
    std::string path;
    std::uint64_t size = 0;
};

// Immutable request body, shared between a request task and every transfer that sends it: text held
// in memory, or the first bytes of a file, read from disk only while a transfer sends them, so a
// multi-gigabyte upload is never held in memory.
class request_body {
public:
    request_body() = default;
    static request_body from_text(std::string text);
    static request_body from_file(std::string path, std::uint64_t size);

    // The bytes of a body in memory; "" for a file body. Never null: libcurl would read a null body
    // from standard input instead.
    const char* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool in_file() const { return in_file_; }
    // The file whose first size() bytes are the body; "" for a body in memory.
    const std::string& file_path() const;

private:
    // The text, or the file's path.
    std::shared_ptr<const std::string> owner_;
    const char* data_ = "";
    std::uint64_t size_ = 0;
    bool in_file_ = false;
};

} // namespace corvanta::http_comm
