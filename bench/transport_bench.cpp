// Transport benchmark: the same small requests through the library's request path (request task,
// pending-request pool, submit workers, transfer threads, callback queue drained by tick) and through a
// plain single-threaded libcurl multi loop, against the same in-process backend stand-in, in one run.
//
//   bench_transport [requests=2000] [concurrency=16] [rounds=3]
//
// Both sides keep `concurrency` requests outstanding, reuse their connections, and send the same method,
// URL, headers and body. The library side calls tick in a loop (yielding while nothing is queued), as a
// game that ticks continuously.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/curl_transport.h"
#include "backend/request_task.h"
#include "core/config.h"
#include "testing/backend_stand_in/backend_stand_in.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct bench_post : corvanta::http_comm::request_record<std::string, void> {
    static constexpr std::uint32_t expected_status = 201;
    static std::string write_body(const std::string& body) { return body; }
};

const std::string request_body = R"({"session_id":"0123456789abcdef","filename":"log.txt","type":"log"})";

std::vector<corvanta::http_comm::http_header> request_headers()
{
    return {{"Content-Type", "application/json"},
            {"Authorization", "Bearer bench-key"},
            {"Accept", "application/json"},
            {"X-Qx-Traceid", corvanta::http_comm::make_trace_id()}};
}

struct run_result {
    double seconds = 0;
    std::vector<double> latencies_us;
    int failures = 0;
};

run_result run_library(const std::string& url, int requests, int concurrency)
{
    using namespace corvanta;
    run_result result;
    result.latencies_us.reserve(static_cast<std::size_t>(requests));
    int sent = 0;
    int finished = 0;
    int outstanding = 0;
    const auto started = clock_type::now();
    while (finished < requests) {
        // Each pass tops up to `concurrency` requests in flight. With the defaults of 2000 and 16,
        // the first pass sends 16. After that, each completed callback drops `outstanding` to 15,
        // and the next pass sends one more, until `sent` reaches 2000.
        while (sent < requests && outstanding < concurrency) {
            bench_post request;
            request.method = http_comm::method_post;
            request.url = url;
            request.headers = request_headers();
            request.body = request_body;
            // Taken before the request enters the library, so each latency includes the library's
            // queueing and worker hand-offs, not just the network round trip.
            const auto send_time = clock_type::now();
            // The completion lambda captures the result and counters by reference. It must be
            // attached before `request` is moved into `send_request` below, and the outer loop
            // only ends once every one of these callbacks has run.
            http_comm::complete_request(request, [&, send_time](const http_comm::http_response<void>& answer) {
                result.latencies_us.push_back(
                    std::chrono::duration<double, std::micro>(clock_type::now() - send_time).count());
                result.failures += answer.status == 201 ? 0 : 1;
                --outstanding;
                ++finished;
            });
            // A refused request would never complete, so `finished` could not reach `requests`;
            // the benchmark exits instead of spinning forever.
            if (http_comm::send_request(std::move(request)) != error::code::ok) {
                std::fprintf(stderr, "send_request failed\n");
                std::exit(1);
            }
            ++sent;
            ++outstanding;
        }
        // `callback_queue_empty` means this tick ran no answer, so the thread yields to give the
        // transfer threads the CPU rather than spin.
        if (http_comm::tick() == error::code::callback_queue_empty) {
            std::this_thread::yield();
        }
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    return result;
}

// One thread drives a fixed set of slots, each owning one easy handle that is reused for every
// request it carries, so libcurl can keep that handle's connection open between requests.
run_result run_plain_multi(const std::string& url, int requests, int concurrency)
{
    run_result result;
    result.latencies_us.reserve(static_cast<std::size_t>(requests));
    CURLM* multi = curl_multi_init();
    struct slot {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        clock_type::time_point sent;
    };
    std::vector<slot> slots(static_cast<std::size_t>(concurrency));
    // Appends one space per received byte, so only the reply's length is kept. Returning `size *
    // count` tells libcurl every byte was accepted; a smaller return would abort the transfer. The
    // lambda captures nothing, so `+write` converts it to the plain function pointer that
    // `CURLOPT_WRITEFUNCTION` needs.
    const auto write = [](char*, std::size_t size, std::size_t count, void* user) {
        static_cast<slot*>(user)->body.append(size * count, ' ');
        return size * count;
    };
    int sent = 0;
    int finished = 0;
    const auto start_one = [&](slot& s) {
        // `curl_easy_reset` clears the options but keeps the handle's live connections. The header
        // list is then freed and rebuilt with a fresh trace id, as the library side does for each
        // request.
        curl_easy_reset(s.easy);
        curl_slist_free_all(s.headers);
        s.headers = nullptr;
        for (const auto& header : request_headers()) {
            s.headers = curl_slist_append(s.headers, (header.name + ": " + header.value).c_str());
        }
        s.body.clear();
        curl_easy_setopt(s.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, s.headers);
        curl_easy_setopt(s.easy, CURLOPT_POST, 1L);
        // The size is given explicitly, so libcurl does not measure the body with `strlen`.
        // `CURLOPT_POSTFIELDS` does not copy the data, which is fine here because `request_body`
        // lives for the whole program.
        curl_easy_setopt(s.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body.size()));
        curl_easy_setopt(s.easy, CURLOPT_POSTFIELDS, request_body.data());
        curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, +write);
        curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
        // Read back through `CURLINFO_PRIVATE` when the transfer completes, to find the slot. The
        // `slots` vector is never resized after construction, so these pointers stay valid.
        curl_easy_setopt(s.easy, CURLOPT_PRIVATE, &s);
        curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
        s.sent = clock_type::now();
        curl_multi_add_handle(multi, s.easy);
        ++sent;
    };
    const auto started = clock_type::now();
    // Every slot gets a handle even when `requests` is smaller than `concurrency`. Idle slots keep
    // a null header list and are still cleaned up at the end.
    for (auto& s : slots) {
        s.easy = curl_easy_init();
        if (sent < requests) {
            start_one(s);
        }
    }
    while (finished < requests) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            slot* s = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &s);
            // The handle must leave the multi before `start_one` resets it and adds it again.
            // Restarting the same slot keeps `concurrency` transfers in flight.
            curl_multi_remove_handle(multi, easy);
            result.latencies_us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - s->sent).count());
            result.failures += status == 201 ? 0 : 1;
            ++finished;
            if (sent < requests) {
                start_one(*s);
            }
        }
        if (finished < requests) {
            // Waits up to 100 ms for socket activity instead of busy-looping. The wait is skipped
            // after the last completion so it does not pad the measured time.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    for (auto& s : slots) {
        curl_easy_cleanup(s.easy);
        curl_slist_free_all(s.headers);
    }
    curl_multi_cleanup(multi);
    return result;
}

// Nearest rank by truncated index `fraction * (n - 1)`. For example, with 2000 values and 0.99 the
// index is 1979.01, which truncates to 1979. For a median of 4 rates the index is 1.5, which gives
// the lower middle value. The vector is taken by value so sorting leaves the caller's copy
// untouched; an empty vector gives 0.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    // `atoi` returns 0 for text that is not a number, which the check below rejects.
    const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int concurrency = argc > 2 ? std::atoi(argv[2]) : 16;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    if (requests <= 0 || concurrency <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_transport [requests] [concurrency] [rounds]\n");
        return 2;
    }

    corvanta::testing::backend_stand_in server;
    // Any POST under `/bench/` answers 201, the only status both runs count as success.
    server.add_route("POST", "/bench/.*", [](const corvanta::testing::recorded_request&) {
        corvanta::testing::scripted_reply reply;
        reply.status = 201;
        reply.body = R"({"session_id":"s"})";
        return reply;
    });
    server.start();
    const std::string url = server.base_url() + "/bench/sessions";

    corvanta::config::enable_sdk = true;
    if (corvanta::http_comm::init() != corvanta::error::code::ok) {
        std::fprintf(stderr, "transport did not start\n");
        return 1;
    }

    // Warm-up: connections opened and transfer records made on both sides.
    run_plain_multi(url, concurrency * 4, concurrency);
    run_library(url, concurrency * 4, concurrency);

    std::vector<double> plain_rates;
    std::vector<double> library_rates;
    std::vector<double> plain_latencies;
    std::vector<double> library_latencies;
    int failures = 0;
    // Each round runs the plain loop first, then the library. Rates are kept per round, while
    // latencies from all rounds are pooled into one list per side.
    for (int round = 0; round < rounds; ++round) {
        const auto plain = run_plain_multi(url, requests, concurrency);
        const auto library = run_library(url, requests, concurrency);
        // For example, 2000 requests in 0.5 s gives 4000 req/s.
        plain_rates.push_back(requests / plain.seconds);
        library_rates.push_back(requests / library.seconds);
        plain_latencies.insert(plain_latencies.end(), plain.latencies_us.begin(), plain.latencies_us.end());
        library_latencies.insert(library_latencies.end(), library.latencies_us.begin(), library.latencies_us.end());
        failures += plain.failures + library.failures;
        std::printf("round %d: plain multi %.0f req/s, library %.0f req/s\n", round + 1, plain_rates.back(),
                    library_rates.back());
    }
    corvanta::http_comm::shutdown();
    server.stop();

    // With 3 rounds this picks the middle round's rate. The latency medians are taken over every
    // request of every round.
    const double plain_rate = median(plain_rates);
    const double library_rate = median(library_rates);
    const double plain_median = median(plain_latencies);
    const double library_median = median(library_latencies);
    std::printf("requests %d x %d rounds, %d outstanding, loopback stand-in\n", requests, rounds, concurrency);
    std::printf("plain libcurl multi loop : %8.0f req/s, latency median %7.1f us, p99 %8.1f us\n", plain_rate,
                plain_median, percentile(plain_latencies, 0.99));
    std::printf("library request path     : %8.0f req/s, latency median %7.1f us, p99 %8.1f us\n", library_rate,
                library_median, percentile(library_latencies, 0.99));
    // A ratio below 1 means the library path completed fewer requests per second than the plain
    // loop.
    std::printf("throughput ratio library/plain: %.2f\n", library_rate / plain_rate);
    std::printf("added median latency: %.1f us\n", library_median - plain_median);
    // Counts non-201 answers from both sides in the measured rounds only; warm-up results are
    // discarded.
    if (failures != 0) {
        std::printf("failed requests: %d\n", failures);
        return 1;
    }
    return 0;
}
