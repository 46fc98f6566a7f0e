// The game's per-frame cost of the backend's `tick`, idle and while a large metadata file uploads.
//
//   bench_upload_tick [file_mib=1024]
//
// Prints, each next to a baseline measured in the same run:
// - `tick` with nothing queued, against an empty call;
// - the longest `tick` from `upload_session_metadata` to its callback, the game calling `tick` without
//   pause, against one memcpy of a 1080p RGBA frame (8 MiB), a copy a game's frame can afford. On a
//   busy machine the longest of millions of calls is mostly the thread being preempted, so the longest
//   of the calls that ran an answer is printed too;
// - the process's peak resident memory during the upload, against the file's size.
// The file is sparse, so making it costs nothing, and the backend stand-in counts the bytes it receives
// without keeping them.
#include "core/config.h"
#include "testing/backend_stand_in/backend_stand_in.h"
#include "testing/backend_stand_in/session_routes.h"
#include "testing/fixtures/peak_memory.h"

#include <corvanta/corvanta.h>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvanta;
using clock_type = std::chrono::steady_clock;

[[gnu::noinline]] void empty_call(float seconds)
{
    asm volatile("" : : "r"(seconds) : "memory");
}

// Best of five rounds, in nanoseconds per call.
template <class F>
double ns_per_call(std::size_t calls, F&& body)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = clock_type::now();
        for (std::size_t i = 0; i < calls; ++i) {
            body();
        }
        const std::chrono::duration<double, std::nano> spent = clock_type::now() - start;
        best = std::min(best, spent.count() / static_cast<double>(calls));
    }
    return best;
}

struct upload_result {
    std::atomic<bool> done{false};
    bool created = false;
    bool uploaded = false;
};

void on_uploaded(bool created, bool uploaded, void* user_value)
{
    auto* result = static_cast<upload_result*>(user_value);
    result->created = created;
    result->uploaded = uploaded;
    result->done = true;
}

bool tick_until(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = clock_type::now() + limit;
    while (!done()) {
        if (clock_type::now() > deadline) {
            return false;
        }
        tick(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const long file_mib = argc > 1 ? std::atol(argv[1]) : 1024;
    if (file_mib <= 0 || file_mib > 3072) {
        std::fprintf(stderr, "usage: bench_upload_tick [file_mib, 1 to 3072]\n");
        return 2;
    }
    const auto file_bytes = static_cast<std::uint64_t>(file_mib) << 20;

    testing::backend_stand_in server;
    testing::add_session_routes(server);
    server.start();
    const auto folder = std::filesystem::temp_directory_path() / "corvanta_bench_upload_tick";
    std::filesystem::create_directories(folder);
    config::base_url = server.base_url();
    config::namespace_ = "bench";
    config::game_version_id = "v1";
    config::api_key = "bench-key";
    config::config_path = (folder / "corvanta.ini").string();
    config::set(config::enable_sdk, true);
    if (http_comm::init() != error::code::ok || start_new_session(nullptr) != error::code::ok ||
        !tick_until([] { return !config::session_id.empty(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "no session with the backend stand-in\n");
        return 1;
    }

    const double empty = ns_per_call(2'000'000, [] { empty_call(0.016f); });
    const double idle_tick = ns_per_call(2'000'000, [] { tick(0.016f); });

    constexpr std::size_t frame_bytes = std::size_t{1920} * 1080 * 4;
    std::vector<unsigned char> frame(frame_bytes, 1);
    std::vector<unsigned char> copy(frame_bytes, 2);
    const double frame_copy = ns_per_call(20, [&] {
        std::memcpy(copy.data(), frame.data(), frame_bytes);
        asm volatile("" : : "r"(copy.data()) : "memory");
    });

    const auto path = folder / "metadata.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, file_bytes);

    upload_result result;
    double longest_ns = 0;
    double longest_answer_ns = 0;
    std::uint64_t ticks = 0;
    const testing::peak_memory_meter meter;
    const auto started = clock_type::now();
    if (upload_session_metadata(path.string(), "bench", on_uploaded, &result) != error::code::ok) {
        std::fprintf(stderr, "upload_session_metadata refused the file\n");
        return 1;
    }
    while (!result.done) {
        // The export `tick` is this call and nothing else; its result tells the calls that ran an answer.
        const auto before = clock_type::now();
        const bool ran_answer = http_comm::tick() == error::code::ok;
        const std::chrono::duration<double, std::nano> spent = clock_type::now() - before;
        longest_ns = std::max(longest_ns, spent.count());
        if (ran_answer) {
            longest_answer_ns = std::max(longest_answer_ns, spent.count());
        }
        ++ticks;
        std::this_thread::yield();
    }
    const double upload_seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    const double resident_rise_mib = meter.rise_mib();

    std::uint64_t received = 0;
    for (const auto& request : server.requests()) {
        if (request.method == "PUT") {
            received = request.body_size;
        }
    }
    http_comm::shutdown();
    server.stop();
    std::filesystem::remove_all(folder);

    std::printf("%-52s %12.1f ns    %-28s %10.1f ns   ratio %8.1f\n", "tick, nothing queued", idle_tick,
                "empty call", empty, idle_tick / empty);
    const std::string during = " during a " + std::to_string(file_mib) + " MiB upload";
    const auto against_frame_copy = [&](const std::string& what, double ns) {
        std::printf("%-52s %12.1f ns    %-28s %10.1f ns   ratio %8.3f\n", what.c_str(), ns, "memcpy of a 1080p frame",
                    frame_copy, ns / frame_copy);
    };
    against_frame_copy("longest tick" + during, longest_ns);
    against_frame_copy("longest tick that ran an answer", longest_answer_ns);
    std::printf("%-52s %12.1f MiB   %-28s %10.1f MiB  ratio %8.3f\n", "peak resident memory growth during it",
                resident_rise_mib, "file size", static_cast<double>(file_mib),
                resident_rise_mib / static_cast<double>(file_mib));
    std::printf("upload: %.2f s (%.0f MiB/s), %llu ticks, callback created=%d uploaded=%d, %llu bytes received\n",
                upload_seconds, static_cast<double>(file_mib) / upload_seconds,
                static_cast<unsigned long long>(ticks), result.created, result.uploaded,
                static_cast<unsigned long long>(received));
    return result.uploaded && received == file_bytes ? 0 : 1;
}
