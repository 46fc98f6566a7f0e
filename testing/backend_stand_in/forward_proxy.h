// A loopback HTTP forward proxy for tests. It serves one origin that exists only behind it: a request
// in proxy form for that origin ("GET http://127.0.0.1:1/path HTTP/1.1") is relayed to the server that
// really listens, so a client reaches that server only when it goes through the proxy. Any other
// origin gets 502, and a request sent to the proxy as if it were the server gets 400.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace corvanta::testing {

class forward_proxy {
public:
    // Requests for `origin` ("http://host:port", no trailing slash) go to 127.0.0.1:`upstream_port`.
    forward_proxy(std::string origin, int upstream_port);
    ~forward_proxy();
    forward_proxy(const forward_proxy&) = delete;
    forward_proxy& operator=(const forward_proxy&) = delete;

    // Listens on a free port of 127.0.0.1. Throws std::runtime_error when it cannot.
    void start();
    void stop();

    std::string url() const; // "http://127.0.0.1:<port>", the text a client names as its proxy

    // The targets relayed so far, as the client sent them (absolute URLs), in arrival order.
    std::vector<std::string> relayed() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace corvanta::testing
