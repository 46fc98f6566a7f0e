// Session answer benchmark: what one backend answer to a session creation costs the game, from the
// request to the end of the `tick` that ran its callback: the rise of the process's peak resident memory
// and the longest single `tick`. A small, ordinary answer is the baseline; the hostile answers fill the
// 64 MiB body cap in the ways that cost most, and each is printed as a ratio to the baseline.
//
//   bench_session_answer [body_mib=60]
//
// The stand-in backend serves from a forked child process, so that its own copies of the bodies are
// not counted as the game's. Linux only: the peak is read from /proc/self/status after resetting it
// through /proc/self/clear_refs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "capture/profiler/windows_profiler.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/fixtures/forked_backend.h"
#include "testing/fixtures/hostile_session_answers.h"
#include "testing/fixtures/peak_memory.h"

namespace {

using namespace corvanta;
using clock_type = std::chrono::steady_clock;

const std::string sessions_path = "/profiling/public/namespaces/bench/versions/v1/sessions";

struct measurement {
    double peak_rise_mib = 0;
    double longest_tick_ms = 0;
};

int answers = 0;

void count_answer(const callback_http_response&, const char*)
{
    ++answers;
}

measurement run_one()
{
    measurement result;
    const int expected = answers + 1;
    const testing::peak_memory_meter meter;
    start_new_session(count_answer);
    const auto deadline = clock_type::now() + std::chrono::seconds(120);
    while (answers < expected && clock_type::now() < deadline) {
        const auto start = clock_type::now();
        const auto code = http_comm::tick();
        const std::chrono::duration<double, std::milli> spent = clock_type::now() - start;
        result.longest_tick_ms = std::max(result.longest_tick_ms, spent.count());
        if (code == error::code::callback_queue_empty) {
            usleep(1000);
        }
    }
    result.peak_rise_mib = meter.rise_mib();
    if (answers < expected) {
        std::fprintf(stderr, "no answer within 120 s\n");
        std::exit(1);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t body_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
    std::vector<testing::session_answer_case> cases{
        {"ordinary answer (baseline)",
         testing::session_answer_with(R"(,"game_symbols":[{"module_id":"m","relative_address":16,"symbol_name":"f"}])")}};
    for (auto& hostile : testing::hostile_session_answers(body_mib << 20)) {
        cases.push_back(std::move(hostile));
    }
    const testing::forked_backend server("POST", sessions_path, testing::created_replies(cases));
    for (auto& answer : cases) {
        std::string().swap(answer.body);
    }

    config::base_url = server.base_url();
    config::namespace_ = "bench";
    config::game_version_id = "v1";
    config::api_key = "bench-key";
    config::config_path = "/tmp/corvanta_session_answer_bench_" + std::to_string(getpid()) + ".ini";
    config::set(config::enable_sdk, true);
    singleton<profiler::windows_profiler>::instance();
    if (http_comm::init() != error::code::ok) {
        return 1;
    }

    std::printf("session answer of %zu MiB, peak resident rise and longest tick, against an ordinary answer\n",
                body_mib);
    measurement baseline;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const measurement result = run_one();
        if (index == 0) {
            baseline = result;
        }
        std::printf("%-32s peak +%8.1f MiB (x%6.1f)  longest tick %8.2f ms (x%7.1f)\n", cases[index].name.c_str(),
                    result.peak_rise_mib, result.peak_rise_mib / std::max(baseline.peak_rise_mib, 0.1),
                    result.longest_tick_ms, result.longest_tick_ms / std::max(baseline.longest_tick_ms, 0.001));
    }

    http_comm::shutdown();
    singleton<profiler::windows_profiler>::reset();
    std::remove(config::config_path.c_str());
    return 0;
}
