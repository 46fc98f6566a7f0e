#include "testing/backend_stand_in/forward_proxy.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace corvanta::testing {

namespace {

// Headers that belong to one connection, not to the exchange, and the length, which the relay
// sets again for the body it sends.
bool is_hop_header(std::string_view name)
{
    // Compared case-insensitively below, since HTTP header names are case-insensitive; a name that
    // only shares a prefix, such as "TEX", does not match, because std::equal with four iterators
    // also requires equal lengths.
    constexpr std::array<std::string_view, 6> hop = {"Connection", "Proxy-Connection", "Keep-Alive",
                                                     "Transfer-Encoding", "Content-Length", "TE"};
    return std::any_of(hop.begin(), hop.end(), [&](std::string_view entry) {
        return std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    });
}

// Copies every header except those is_hop_header names; used both for the request sent on and for
// the answer sent back.
httplib::Headers end_to_end_headers(const httplib::Headers& headers)
{
    httplib::Headers kept;
    for (const auto& [name, value] : headers) {
        if (!is_hop_header(name)) {
            kept.emplace(name, value);
        }
    }
    return kept;
}

} // namespace

// Held behind a unique_ptr so its address stays fixed: the handlers and the listener thread
// capture a reference to it.
struct forward_proxy::state {
    state(std::string served_origin, int port) : origin(std::move(served_origin)), upstream_port(port) {}

    void relay(const httplib::Request& request, httplib::Response& response)
    {
        // A target in origin form ("/path") means the client spoke to the proxy as if it were the
        // server, so it is refused before any logging.
        if (request.target.rfind("http://", 0) != 0) {
            response.status = 400;
            return;
        }
        if (request.target.compare(0, origin.size(), origin) != 0 ||
            (request.target.size() > origin.size() && request.target[origin.size()] != '/')) {
            response.status = 502;
            return;
        }
        {
            // Logged before forwarding, so a target whose upstream send fails still appears in
            // relayed().
            std::lock_guard lock(mutex);
            relayed.push_back(request.target);
        }
        httplib::Request onward;
        onward.method = request.method;
        onward.path = request.target.size() > origin.size() ? request.target.substr(origin.size()) : "/";
        onward.headers = end_to_end_headers(request.headers);
        onward.body = request.body;

        httplib::Client upstream("127.0.0.1", upstream_port);
        // Keeps the path and query exactly as the client sent them instead of encoding them again.
        upstream.set_url_encode(false);
        httplib::Response answer;
        httplib::Error error = httplib::Error::Success;
        // Any transport failure toward the upstream, such as nothing listening on upstream_port,
        // is answered with 502.
        if (!upstream.send(onward, answer, error)) {
            response.status = 502;
            return;
        }
        response.status = answer.status;
        response.headers = end_to_end_headers(answer.headers);
        response.body = answer.body;
    }

    const std::string origin;
    const int upstream_port;
    httplib::Server server;
    std::thread listener;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<std::string> relayed;
};

forward_proxy::forward_proxy(std::string origin, int upstream_port)
    : state_(std::make_unique<state>(std::move(origin), upstream_port))
{
}

forward_proxy::~forward_proxy()
{
    stop();
}

void forward_proxy::start()
{
    auto& s = *state_;
    const auto relay = [&s](const httplib::Request& request, httplib::Response& response) {
        s.relay(request, response);
    };
    s.server.Get(".*", relay);
    s.server.Post(".*", relay);
    s.server.Put(".*", relay);
    s.server.Patch(".*", relay);
    s.server.Delete(".*", relay);
    // Binding happens on the calling thread, so a failure surfaces as an exception from start
    // rather than inside the listener thread.
    s.port = s.server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) {
        throw std::runtime_error("forward proxy cannot listen on 127.0.0.1");
    }
    s.listener = std::thread([&s] { s.server.listen_after_bind(); });
    // Waits until the listener thread has the server running, so a request made right after start
    // returns finds it serving.
    while (!s.server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void forward_proxy::stop()
{
    // Also reached from the destructor; the join is skipped once the thread has been joined or was
    // never started.
    state_->server.stop();
    if (state_->listener.joinable()) {
        state_->listener.join();
    }
}

std::string forward_proxy::url() const
{
    // Reads the port set by start; before start it yields port 0.
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::vector<std::string> forward_proxy::relayed() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy, so the caller can keep it while relay appends more.
    return state_->relayed;
}

} // namespace corvanta::testing
