// A loopback HTTP server that plays the backend for tests and the demo.
//
// It records every request it receives (headers in arrival order; bodies counted and digested as they
// stream in, so a multi-gigabyte upload is never held) and answers as scripted: per route a sequence of
// replies (status, body, headers, delay) or a fault (connection dropped mid-answer, accepted but never
// answered, "Content-Length" far beyond the body, a body trickled out byte by byte). Backend operations
// are added as routes by their own files:
//
//     void add_release_routes(backend_stand_in& server)
//     {
//         server.add_route("GET", "/release/info\\.json", [](const recorded_request&) {
//             scripted_reply reply;
//             reply.body = R"({"sdk":{}})";
//             return reply;
//         });
//     }
//
// A script for a method and path overrides the route for as many requests as it has replies (its last
// reply then repeats). Requests that match neither get 404.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::testing {

// Request bodies up to this size are kept whole; of larger ones only this many first bytes.
inline constexpr std::size_t kept_body_limit = std::size_t{4} << 20;

// 64-bit FNV-1a over a byte stream, fed piece by piece.
class body_digest {
public:
    void add(const char* data, std::size_t size);
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

struct recorded_request {
    std::string method;
    std::string path; // as sent: percent-encoding kept, or the absolute URL of a proxy request
    std::string query; // text after "?", "" when none
    std::vector<std::pair<std::string, std::string>> headers; // in arrival order, repeated names included
    std::string body; // whole, or the first kept_body_limit bytes of a larger body
    std::uint64_t body_size = 0;
    std::uint64_t body_digest = 0; // body_digest of the whole body
    std::chrono::steady_clock::time_point received_at;

    // First value of the header, the name compared without regard to case; "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

enum class reply_fault {
    none,
    drop_mid_body, // status line, headers and half of the body, then the connection is closed
    never_answer, // the request is read and then nothing is sent until release_held() or stop()
    oversized_content_length, // "Content-Length" of 1 TiB, the body, then the connection is closed
    trickle, // the body one byte at a time, `byte_interval` apart
};

struct scripted_reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
    reply_fault fault = reply_fault::none;
    std::chrono::milliseconds byte_interval{1000};
};

using route_handler = std::function<scripted_reply(const recorded_request&)>;

class backend_stand_in {
public:
    // Each open connection occupies one server thread until it has been idle for a second, so
    // `server_threads` bounds the connections served at once.
    explicit backend_stand_in(int server_threads = 64);
    ~backend_stand_in();
    backend_stand_in(const backend_stand_in&) = delete;
    backend_stand_in& operator=(const backend_stand_in&) = delete;

    // Listens on 127.0.0.1: on `port`, or on a free port when 0. Throws std::runtime_error when it cannot.
    void start(int port = 0);
    // Ends held answers, closes every connection and joins the server threads.
    void stop();

    int port() const;
    std::string base_url() const; // "http://127.0.0.1:<port>", no trailing slash

    // `path_pattern` is a regular expression (ECMAScript) that must match the whole path.
    void add_route(const std::string& method, const std::string& path_pattern, route_handler handler);
    void script(const std::string& method, const std::string& path_pattern, std::vector<scripted_reply> replies);
    void clear_scripts();

    // Called for every request as it arrives, on a server thread.
    void set_request_observer(std::function<void(const recorded_request&)> observer);

    std::vector<recorded_request> requests() const;
    std::size_t request_count() const;
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear_requests();

    // Lets every delayed or never-answering reply go on now (a never-answered one is then dropped).
    void release_held();

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace corvanta::testing
