/*
 * Records each request reaching the loopback server and answers it from scripts, then routes, then
 * a 404. A request flows from an httplib handler into received_body, which counts and digests the
 * body while keeping only a prefix. state::handle then builds a recorded_request, using the
 * arrival-order headers of the current server thread, and stores it. It then picks a reply,
 * optionally holds, and writes the reply or a fault into the response. One mutex guards routes,
 * scripts, received requests, the observer, the release generation and the stopping flag;
 * `arrived` wakes request waiters and `held` wakes delayed replies.
 */
#include "testing/backend_stand_in/backend_stand_in.h"

#include "testing/backend_stand_in/arrival_order_server.h"

#if !defined(_WIN32)
#include <sys/socket.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace corvanta::testing {

namespace {

// ASCII-only case folding; the four-iterator std::equal also returns false when the lengths
// differ, so "Host" never matches "Hostname".
bool same_name(std::string_view left, std::string_view right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

// 2^40 bytes, the 1 TiB "Content-Length" announced by the oversized fault.
constexpr std::size_t oversized_length = std::size_t{1} << 40;

// What a request's body came to, taken in as it streams.
struct received_body {
    std::string kept;
    std::uint64_t size = 0;
    body_digest digest;

    // Only the first kept_body_limit bytes are kept, but size and digest cover every byte; for a 6
    // MiB upload, kept stops at 4 MiB while size reaches 6 MiB. It always returns true, so the
    // content reader never stops early on our account.
    bool add(const char* data, std::size_t length)
    {
        if (kept.size() < kept_body_limit) {
            kept.append(data, std::min(length, kept_body_limit - kept.size()));
        }
        size += length;
        digest.add(data, length);
        return true;
    }
};

} // namespace

// The state carries over between calls, so feeding a body in any split gives the same value as
// feeding it at once. The unsigned char cast keeps bytes above 127 from sign-extending before the
// XOR.
void body_digest::add(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        state_ = (state_ ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
    }
}

// Headers are in arrival order, so this is the first occurrence as sent.
std::string recorded_request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return {};
}

bool recorded_request::has_header(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& entry) { return same_name(entry.first, name); });
}

struct backend_stand_in::state {
    struct route {
        std::string method;
        std::regex path;
        route_handler handler;
    };
    struct script_entry {
        std::string method;
        std::regex path;
        std::vector<scripted_reply> replies;
        std::size_t next = 0;
    };

    explicit state(int threads) : server_threads(threads) {}

    // Scripts are searched newest first and win over routes. `next` keeps counting while the index
    // is clamped, so with two replies the third request gets index min(2, 1) = 1 and the last
    // reply repeats. A script with no replies is skipped.
    scripted_reply choose(const recorded_request& request)
    {
        // The handler is copied under the lock but called after it is released, so a handler may
        // call back into add_route or requests() without deadlocking on the non-recursive mutex.
        route_handler handler;
        {
            std::lock_guard lock(mutex);
            for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
                if (it->method == request.method && std::regex_match(request.path, it->path) && !it->replies.empty()) {
                    const auto index = std::min(it->next, it->replies.size() - 1);
                    ++it->next;
                    return it->replies[index];
                }
            }
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (it->method == request.method && std::regex_match(request.path, it->path)) {
                    handler = it->handler;
                    break;
                }
            }
        }
        if (handler) {
            return handler(request);
        }
        scripted_reply missing;
        missing.status = 404;
        missing.content_type = "text/plain";
        return missing;
    }

    // Waits until `deadline`, or until held replies are released or the server stops.
    void hold(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        // Only a release_held() after this point counts; a release that happened earlier does not
        // cut this wait short.
        const auto generation = release_generation;
        const auto released = [&] { return stopping || release_generation != generation; };
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            held.wait(lock, released);
        } else {
            held.wait_until(lock, deadline, released);
        }
    }

    // The path is everything before the first '?', and the query is everything after it.
    void handle(const httplib::Request& request, httplib::Response& response, received_body body)
    {
        recorded_request record;
        record.method = request.method;
        const auto query_start = request.target.find('?');
        record.path = request.target.substr(0, query_start);
        record.query = query_start == std::string::npos ? std::string() : request.target.substr(query_start + 1);
        record.headers = arrival_order_server::current_headers();
        record.body = std::move(body.kept);
        record.body_size = body.size;
        record.body_digest = body.digest.value();
        record.received_at = std::chrono::steady_clock::now();

        // The observer is copied under the lock and called outside it, so it may call requests()
        // or script() itself.
        std::function<void(const recorded_request&)> observe;
        {
            std::lock_guard lock(mutex);
            received.push_back(record);
            observe = observer;
        }
        arrived.notify_all();
        if (observe) {
            observe(record);
        }

        // The request is stored and waiters are notified before any delay, so a test can see the
        // request while its answer is still held.
        const scripted_reply reply = choose(record);
        if (reply.delay.count() > 0) {
            hold(std::chrono::steady_clock::now() + reply.delay);
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        switch (reply.fault) {
        case reply_fault::none:
            response.set_content(reply.body, reply.content_type.c_str());
            break;
        case reply_fault::drop_mid_body:
            // The provider writes half the body and returns false, so httplib abandons the
            // response short of its declared length.
            response.set_content_provider(
                reply.body.size(), reply.content_type.c_str(),
                [body = reply.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), body.size() / 2);
                    return false;
                });
            break;
        case reply_fault::oversized_content_length:
            response.set_content_provider(
                oversized_length, reply.content_type.c_str(),
                [body = reply.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), body.size());
                    return false;
                });
            break;
        case reply_fault::trickle:
            // httplib calls the provider again with the next offset after each one-byte write.
            // Between bytes it holds, which release_held() shortens; it returns false once
            // stopping, so stop() is not kept waiting for the whole body.
            response.set_content_provider(
                reply.body.size(), reply.content_type.c_str(),
                [this, body = reply.body, interval = reply.byte_interval](std::size_t offset, std::size_t,
                                                                           httplib::DataSink& sink) {
                    if (!sink.write(body.data() + offset, 1)) {
                        return false;
                    }
                    hold(std::chrono::steady_clock::now() + interval);
                    return !is_stopping();
                });
            break;
        case reply_fault::never_answer:
            // The server thread blocks here before anything is sent. Once released, the provider
            // writes nothing and returns false, so the client sees the connection dropped.
            hold(std::chrono::steady_clock::time_point::max());
            response.set_content_provider(std::size_t{1}, reply.content_type.c_str(),
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            break;
        }
    }

    bool is_stopping() const
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    const int server_threads;
    arrival_order_server server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::condition_variable held;
    std::vector<route> routes;
    std::vector<script_entry> scripts;
    std::vector<recorded_request> received;
    std::function<void(const recorded_request&)> observer;
    // Raised by release_held(); hold() compares it with the value it saw on entry.
    std::uint64_t release_generation = 0;
    // Set by stop() and cleared by start(); it ends every hold and stops trickles.
    bool stopping = false;
};

backend_stand_in::backend_stand_in(int server_threads) : state_(std::make_unique<state>(server_threads)) {}

backend_stand_in::~backend_stand_in()
{
    stop();
}

void backend_stand_in::start(int port)
{
    auto& s = *state_;
    // A running listener thread means start() was already called without stop().
    if (s.listener.joinable()) {
        throw std::runtime_error("backend stand-in already started");
    }
    {
        std::lock_guard lock(s.mutex);
        // Cleared so that a restart after stop() lets holds and trickles wait again.
        s.stopping = false;
    }
    // httplib owns the queue it is handed and deletes it when the server goes.
    const auto threads = static_cast<std::size_t>(s.server_threads);
    s.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.server.set_keep_alive_max_count(1000);
    // One second of keep-alive idle, the same second the constructor's comment says a connection
    // holds a thread.
    s.server.set_keep_alive_timeout(1);
    // Metadata uploads may be as large as the library allows (3 GiB).
    s.server.set_payload_max_length(std::size_t{4} << 30);
    s.server.set_tcp_nodelay(true);
    // httplib listens with a backlog of 5, which drops connection attempts of a burst of clients (they
    // then retry a second later). Debian's compiled httplib keeps that backlog, so keeping the socket
    // lets start() listen again with a deeper one; Windows, which compiles the single header, sets the
    // backlog where it builds it (a second listen would change nothing there).
#if !defined(_WIN32)
    int listening_socket = -1;
    // Records the listening socket as httplib creates it during bind, so the deeper listen below
    // can reach it.
    s.server.set_socket_options([&listening_socket](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_socket = sock;
    });
#endif
    const auto handler = [&s](const httplib::Request& request, httplib::Response& response) {
        received_body body;
        // GET and OPTIONS bodies arrive whole in request.body, so they are fed through
        // received_body in one call to get the same size and digest.
        body.add(request.body.data(), request.body.size());
        s.handle(request, response, std::move(body));
    };
    // Bodies of these methods are counted as they stream in, never held whole.
    const auto streaming_handler = [&s](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& read_content) {
        received_body body;
        // A body cut short (the client gave up mid-upload) never arrived as a request.
        if (!read_content([&body](const char* data, std::size_t length) { return body.add(data, length); })) {
            response.status = 400;
            return;
        }
        s.handle(request, response, std::move(body));
    };
    // Every path is accepted here; the actual matching against routes and scripts happens in
    // choose().
    s.server.Get(".*", handler);
    s.server.Options(".*", handler);
    s.server.Post(".*", streaming_handler);
    s.server.Put(".*", streaming_handler);
    s.server.Patch(".*", streaming_handler);
    s.server.Delete(".*", streaming_handler);

    if (port == 0) {
        // bind_to_any_port yields the chosen port or a non-positive value on failure; bind_to_port
        // only reports success, so -1 stands for failure.
        s.port = s.server.bind_to_any_port("127.0.0.1");
    } else {
        s.port = s.server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (s.port <= 0) {
        throw std::runtime_error("backend stand-in cannot listen on 127.0.0.1");
    }
#if !defined(_WIN32)
    listen(listening_socket, SOMAXCONN);
#endif
    s.listener = std::thread([&s] { s.server.listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop.
    while (!s.server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Holds are woken before server.stop(), because handler threads blocked in hold would otherwise
// keep the thread pool from finishing. Calling it without a running listener only sets the flag
// and stops the server.
void backend_stand_in::stop()
{
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.held.notify_all();
    s.server.stop();
    if (s.listener.joinable()) {
        s.listener.join();
    }
}

int backend_stand_in::port() const
{
    return state_->port;
}

std::string backend_stand_in::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void backend_stand_in::add_route(const std::string& method, const std::string& path_pattern, route_handler handler)
{
    std::lock_guard lock(state_->mutex);
    state_->routes.push_back({method, std::regex(path_pattern), std::move(handler)});
}

void backend_stand_in::script(const std::string& method, const std::string& path_pattern,
                              std::vector<scripted_reply> replies)
{
    std::lock_guard lock(state_->mutex);
    state_->scripts.push_back({method, std::regex(path_pattern), std::move(replies), 0});
}

void backend_stand_in::clear_scripts()
{
    std::lock_guard lock(state_->mutex);
    state_->scripts.clear();
}

void backend_stand_in::set_request_observer(std::function<void(const recorded_request&)> observer)
{
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

std::vector<recorded_request> backend_stand_in::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

std::size_t backend_stand_in::request_count() const
{
    std::lock_guard lock(state_->mutex);
    return state_->received.size();
}

// Returns false if fewer than `count` requests have arrived by the timeout; a count already
// reached returns true immediately. clear_requests() lowers the total, so counts are relative to
// the last clear.
bool backend_stand_in::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mutex);
    return state_->arrived.wait_for(lock, timeout, [&] { return state_->received.size() >= count; });
}

// Script positions are left as they are; only the record of received requests is emptied.
void backend_stand_in::clear_requests()
{
    std::lock_guard lock(state_->mutex);
    state_->received.clear();
}

// Only holds already waiting see the new generation and go on; a hold that starts afterwards waits
// its full time again.
void backend_stand_in::release_held()
{
    {
        std::lock_guard lock(state_->mutex);
        ++state_->release_generation;
    }
    state_->held.notify_all();
}

} // namespace corvanta::testing
