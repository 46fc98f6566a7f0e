// corvanta_backend_stand_in: the loopback backend stand-in as a program, for the demo.
//   corvanta_backend_stand_in [--port N]
// Prints the base URL, then one line per request received, until SIGINT or SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "testing/backend_stand_in/backend_stand_in.h"
#include "testing/backend_stand_in/session_routes.h"

namespace {

// Written only by the signal handler and polled by main; a volatile sig_atomic_t is the kind of
// object a handler may set.
volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int)
{
    stop_requested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        // Any argument other than a complete "--port N" pair ends with the usage text and exit
        // code 2; a non-numeric N becomes 0 through atoi.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: corvanta_backend_stand_in [--port N]\n";
            return 2;
        }
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    corvanta::testing::backend_stand_in server;
    corvanta::testing::add_session_routes(server);
    std::mutex output;
    // The mutex serialises the observer's writes, so request lines do not interleave.
    server.set_request_observer([&output](const corvanta::testing::recorded_request& request) {
        std::lock_guard lock(output);
        std::cout << request.method << ' ' << request.path << (request.query.empty() ? "" : "?") << request.query
                  << " (" << request.body_size << " body bytes)" << std::endl;
    });
    try {
        server.start(port);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    std::cout << server.base_url() << std::endl;
    // Polls the flag every 100 ms, so shutdown begins within that time of a signal, and stop runs
    // on the main thread rather than inside the handler.
    while (stop_requested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
    return 0;
}
