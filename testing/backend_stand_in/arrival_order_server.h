// httplib's server, keeping each request's header lines as they came over the wire. httplib itself
// keeps them in a map sorted by name, which hides the order a client sends them in.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::testing {

using header_lines = std::vector<std::pair<std::string, std::string>>;

class arrival_order_server final : public httplib::Server {
public:
    // The header lines of the request that the calling server thread is handling, in arrival order,
    // repeated names included. Empty outside a handler.
    static header_lines current_headers();

private:
    // Serves one connection as httplib does (keep-alive included) through a stream that keeps the
    // bytes of each request head.
    bool process_and_close_socket(socket_t sock) override;

    bool wait_for_next_request(socket_t sock, bool bytes_buffered, std::chrono::milliseconds patience) const;
    void close_connection(socket_t sock) const;
};

} // namespace corvanta::testing
