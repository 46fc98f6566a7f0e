#include "testing/backend_stand_in/arrival_order_server.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace corvanta::testing {

namespace {

#if defined(_WIN32)
int poll_one(pollfd& entry, int timeout_ms)
{
    return WSAPoll(&entry, 1, timeout_ms);
}

void stop_sending(socket_t sock)
{
    shutdown(sock, SD_SEND);
}

void close_socket(socket_t sock)
{
    closesocket(sock);
}

constexpr int send_flags = 0;
#else
int poll_one(pollfd& entry, int timeout_ms)
{
    return poll(&entry, 1, timeout_ms);
}

void stop_sending(socket_t sock)
{
    shutdown(sock, SHUT_WR);
}

void close_socket(socket_t sock)
{
    close(sock);
}

// A peer that went away must fail the write, not end the process.
constexpr int send_flags = MSG_NOSIGNAL;
#endif

ssize_t receive(socket_t sock, char* data, std::size_t size)
{
    return recv(sock, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
}

// A socket stream like httplib's own, which also keeps the bytes of the current request's head (request
// line and header lines, up to the empty line) as they are read.
class head_recording_stream final : public httplib::Stream {
public:
    head_recording_stream(socket_t sock, int read_timeout_ms, int write_timeout_ms)
        : sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms)
    {
    }

    void begin_request()
    {
        head_.clear();
        in_head_ = true;
    }

    const std::string& head() const { return head_; }
    bool has_buffered_bytes() const { return offset_ < filled_; }

    bool is_readable() const override { return has_buffered_bytes() || wait_for(POLLIN, read_timeout_ms_); }
    bool is_writable() const override { return wait_for(POLLOUT, write_timeout_ms_); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!has_buffered_bytes()) {
            if (!wait_for(POLLIN, read_timeout_ms_)) {
                return -1;
            }
            // Large body reads skip the buffer; the head is always read through it.
            if (!in_head_ && size >= buffer_.size()) {
                return receive(sock_, ptr, size);
            }
            const ssize_t received = receive(sock_, buffer_.data(), buffer_.size());
            if (received <= 0) {
                return received;
            }
            offset_ = 0;
            filled_ = static_cast<std::size_t>(received);
        }
        const std::size_t taken = std::min(size, filled_ - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, taken);
        offset_ += taken;
        if (in_head_) {
            keep_head_bytes(ptr, taken);
        }
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable()) {
            return -1;
        }
        return send(sock_, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), send_flags);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { describe(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { describe(false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    bool wait_for(short events, int timeout_ms) const
    {
        pollfd entry{sock_, events, 0};
        return poll_one(entry, timeout_ms) > 0;
    }

    void keep_head_bytes(const char* data, std::size_t size)
    {
        const std::size_t searched_from = head_.size() < 3 ? 0 : head_.size() - 3;
        head_.append(data, size);
        const auto end = head_.find("\r\n\r\n", searched_from);
        if (end != std::string::npos) {
            head_.resize(end + 4);
            in_head_ = false;
        }
    }

    void describe(bool peer, std::string& ip, int& port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        const int failed = peer ? getpeername(sock_, generic, &length) : getsockname(sock_, generic, &length);
        if (failed != 0 || address.ss_family != AF_INET) {
            return;
        }
        const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &inet.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(inet.sin_port);
    }

    socket_t sock_;
    int read_timeout_ms_;
    int write_timeout_ms_;
    std::array<char, 64 * 1024> buffer_{};
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    std::string head_;
    bool in_head_ = true;
};

thread_local const head_recording_stream* current_stream = nullptr;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

header_lines arrival_order_server::current_headers()
{
    header_lines lines;
    if (current_stream == nullptr) {
        return lines;
    }
    const std::string& head = current_stream->head();
    // The first line is the request line.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const auto end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) {
            break;
        }
        const std::string line = head.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            lines.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
        }
        start = end;
    }
    return lines;
}

bool arrival_order_server::wait_for_next_request(socket_t sock, bool bytes_buffered,
                                                 std::chrono::milliseconds patience) const
{
    if (bytes_buffered) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{sock, POLLIN, 0};
        const int ready = poll_one(entry, 10);
        if (ready != 0) {
            return ready > 0;
        }
    }
    return false;
}

// A client may have sent its next request on a kept-alive connection just before our close reached it.
// Closing a socket with such bytes unread resets the connection, and the client cannot tell whether
// that request was served. So the close is staged, as HTTP servers do: our side ends first, and what
// still arrives is read and dropped until the client closes too, stops sending for a while, or the
// server stops. The client then sees a connection that ended unanswered, which it may send again on.
void arrival_order_server::close_connection(socket_t sock) const
{
    stop_sending(sock);
    constexpr auto quiet_period = std::chrono::seconds(1);
    auto quiet_until = std::chrono::steady_clock::now() + quiet_period;
    std::array<char, 16 * 1024> dropped{};
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < quiet_until) {
        pollfd entry{sock, POLLIN, 0};
        const int ready = poll_one(entry, 10);
        if (ready < 0) {
            break;
        }
        if (ready == 0) {
            continue;
        }
        if (receive(sock, dropped.data(), dropped.size()) <= 0) {
            break;
        }
        quiet_until = std::chrono::steady_clock::now() + quiet_period;
    }
    close_socket(sock);
}

bool arrival_order_server::process_and_close_socket(socket_t sock)
{
    const auto to_ms = [](time_t seconds, time_t microseconds) {
        return static_cast<int>(seconds * 1000 + microseconds / 1000);
    };
    head_recording_stream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                                 to_ms(write_timeout_sec_, write_timeout_usec_));
    // The keep-alive timeout bounds the gap between requests on a connection. A new connection is a
    // request being read, given as long as any read: a busy client may connect well before it gets
    // round to sending.
    auto patience = std::chrono::milliseconds(to_ms(read_timeout_sec_, read_timeout_usec_));
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!wait_for_next_request(sock, stream.has_buffered_bytes(), patience)) {
            break;
        }
        patience = std::chrono::seconds(keep_alive_timeout_sec_);
        stream.begin_request();
        current_stream = &stream;
        bool connection_closed = false;
        served = process_request(stream, left == 1, connection_closed, nullptr);
        current_stream = nullptr;
        if (!served || connection_closed) {
            break;
        }
    }
    close_connection(sock);
    return served;
}

} // namespace corvanta::testing
