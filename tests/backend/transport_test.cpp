// The transport end to end over real HTTP against the backend stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/backend/transport_fixture.h"

namespace corvanta::test_support {
namespace {

using corvanta::testing::reply_fault;
using http_comm::http_response;

// Collects every answer a request delivers, with the thread that ran each callback, so a test can
// check both how many answers came and where they ran. Its callback captures this, so an instance
// must stay at one address until its requests are answered.
template <class Response>
struct captured {
    std::mutex mutex;
    std::vector<http_response<Response>> answers;
    std::vector<std::thread::id> threads;

    // The returned callback appends to both vectors under the mutex, so answers and threads stay
    // the same length with matching indices.
    auto callback()
    {
        return [this](const http_response<Response>& answer) {
            std::lock_guard lock(mutex);
            answers.push_back(answer);
            threads.push_back(std::this_thread::get_id());
        };
    }
    // Tests poll this inside tick_until; the lock keeps the read consistent with a callback
    // appending at the same time.
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }
};

testing::scripted_reply faulty(reply_fault fault, std::string body = "0123456789abcdef")
{
    auto answer = reply(200, std::move(body));
    answer.fault = fault;
    return answer;
}

TEST_F(transport_test, sends_the_request_as_built_and_answers_only_inside_tick)
{
    // The extra reply header lets the test see response headers passed through to the callback.
    auto scripted = reply(201, "{\"id\":7}");
    scripted.headers = {{"X-Reply", "yes"}};
    // The script is keyed on the encoded path: the path parameter "a/b" must arrive as one segment
    // with its slash percent-encoded for this route to match.
    server.script("POST", "/items/a%2Fb", {scripted});

    captured<echo_record> seen;
    auto request = make_request<text_post>(http_comm::method_post, url("/items/{name}"), {});
    request.path_params = {{"name", "a/b"}};
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer key"}, {"X-Qx-Traceid", "t-1"}};
    request.body = "{\"k\":\"v\"}";
    http_comm::complete_request(request, seen.callback());
    ASSERT_EQ(http_comm::send_request(std::move(request)), error::code::ok);

    // Waiting for the server and then a further 100 ms gives the transfer time to finish, so a
    // zero count shows the answer is held for tick rather than not yet back.
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen.count(), 0u) << "answers wait for tick";

    ASSERT_TRUE(tick_until([&] { return seen.count() == 1; }));
    const auto& answer = seen.answers[0];
    EXPECT_EQ(answer.status, 201u);
    EXPECT_EQ(answer.curl_code, 0);
    EXPECT_EQ(answer.url, url("/items/a%2Fb"));
    EXPECT_EQ(answer.body, "{\"id\":7}");
    // The prefix comes from the fixture's from_json specialization, showing the typed reader ran
    // on the body.
    EXPECT_EQ(answer.data.text, "parsed:{\"id\":7}");
    const bool has_reply_header = std::any_of(answer.headers.begin(), answer.headers.end(),
                                              [](const auto& h) { return h.name == "X-Reply" && h.value == "yes"; });
    EXPECT_TRUE(has_reply_header);
    // The callback ran on the thread that called tick, which is the test's own thread.
    EXPECT_EQ(seen.threads[0], std::this_thread::get_id());

    const auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/items/a%2Fb");
    EXPECT_EQ(received.body, "{\"k\":\"v\"}");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.header("Authorization"), "Bearer key");
    EXPECT_EQ(received.header("X-Qx-Traceid"), "t-1");
}

TEST_F(transport_test, headers_go_on_the_wire_in_the_order_built_and_nothing_else_is_added)
{
    server.script("POST", "/ordered", {reply(201)});
    server.script("PUT", "/ordered", {reply(200)});
    testing::write_bytes(files.file("upload.bin"), "0123456789");
    captured<echo_record> posted;
    captured<void> put;

    auto post = make_request<text_post>(http_comm::method_post, url("/ordered"), {});
    // Not alphabetical, with a repeated name around another header.
    post.headers = {{"X-Qx-Traceid", "t-2"}, {"Content-Type", "application/json"}, {"X-Repeat", "1"},
                    {"Authorization", "Bearer key"}, {"X-Repeat", "2"}, {"Accept", "application/json"}};
    post.body = "{}";
    http_comm::complete_request(post, posted.callback());
    ASSERT_EQ(http_comm::send_request(std::move(post)), error::code::ok);
    ASSERT_TRUE(tick_until([&] { return posted.count() == 1; }));
    ASSERT_EQ(http_comm::send_request(file_upload("/ordered", "upload.bin", 10, put.callback())), error::code::ok);
    ASSERT_TRUE(tick_until([&] { return put.count() == 1; }));

    using lines = std::vector<std::pair<std::string, std::string>>;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The built order, including the repeated X-Repeat around another header, is kept, with only
    // Host ahead and the computed Content-Length after; any default header added by the transport
    // or libcurl, such as User-Agent, would make this list differ.
    EXPECT_EQ(sent[0].headers, (lines{{"Host", host},
                                      {"X-Qx-Traceid", "t-2"},
                                      {"Content-Type", "application/json"},
                                      {"X-Repeat", "1"},
                                      {"Authorization", "Bearer key"},
                                      {"X-Repeat", "2"},
                                      {"Accept", "application/json"},
                                      {"Content-Length", "2"}}));
    // A file body streams with its length announced: no chunked encoding, no "Expect".
    EXPECT_EQ(sent[1].headers, (lines{{"Host", host},
                                      {"Content-Type", "application/octet-stream"},
                                      {"Content-Length", "10"}}));
}

TEST_F(transport_test, get_sends_no_body_and_a_file_put_sends_the_bytes_unchanged)
{
    server.script("GET", "/release", {reply(200, "{}")});
    server.script("PUT", "/upload", {reply(200)});
    captured<echo_record> got;
    captured<void> put;
    // The length argument keeps the embedded zero bytes that a C-string constructor would stop at,
    // so the upload covers bytes a text path could cut short.
    const std::string bytes("\x00\x10\xff\x00\x7f", 5);
    testing::write_bytes(files.file("bytes.bin"), bytes);

    // Both requests are in flight together; the loop below tells them apart by method, not by
    // arrival order.
    ASSERT_EQ(http_comm::send_request(make_request<plain_get>(http_comm::method_get, url("/release"), got.callback())),
              error::code::ok);
    ASSERT_EQ(http_comm::send_request(file_upload("/upload", "bytes.bin", bytes.size(), put.callback())),
              error::code::ok);

    ASSERT_TRUE(tick_until([&] { return got.count() == 1 && put.count() == 1; }));
    EXPECT_EQ(got.answers[0].status, 200u);
    EXPECT_EQ(put.answers[0].status, 200u);
    for (const auto& received : server.requests()) {
        if (received.method == "GET") {
            EXPECT_TRUE(received.body.empty());
            EXPECT_FALSE(received.has_header("Content-Type"));
        } else {
            EXPECT_EQ(received.body, bytes);
            EXPECT_EQ(received.header("Content-Length"), "5");
        }
    }
}

TEST_F(transport_test, large_bodies_travel_intact_both_ways)
{
    // 3u << 20 is 3 MiB (3,145,728 bytes); the pattern changes with position, so a dropped,
    // repeated or reordered block would not compare equal.
    std::string upload_bytes(3u << 20, '\0');
    for (std::size_t i = 0; i < upload_bytes.size(); ++i) {
        upload_bytes[i] = static_cast<char>((i * 7) ^ (i >> 9));
    }
    testing::write_bytes(files.file("big.bin"), upload_bytes);
    // A 5 MiB answer with distinct first and last bytes, so a cut at either end shows in the
    // comparison.
    std::string answer_text(5u << 20, 'x');
    answer_text.front() = '[';
    answer_text.back() = ']';
    server.script("PUT", "/big", {reply(200)});
    server.script("GET", "/big", {reply(200, answer_text)});

    captured<void> put;
    captured<echo_record> got;
    ASSERT_EQ(http_comm::send_request(file_upload("/big", "big.bin", upload_bytes.size(), put.callback())),
              error::code::ok);
    ASSERT_EQ(http_comm::send_request(make_request<plain_get>(http_comm::method_get, url("/big"), got.callback())),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return put.count() == 1 && got.count() == 1; }));

    EXPECT_EQ(put.answers[0].status, 200u);
    EXPECT_EQ(got.answers[0].status, 200u);
    EXPECT_EQ(got.answers[0].body, answer_text);
    for (const auto& received : server.requests()) {
        if (received.method == "PUT") {
            EXPECT_EQ(received.body, upload_bytes);
        }
    }
}

TEST_F(transport_test, an_empty_put_is_sent_and_answered_through_tick)
{
    server.script("PUT", "/upload", {reply(200)});
    // An existing empty file, not a missing one, so the zero-length body is read without error and
    // Content-Length 0 goes out.
    testing::write_bytes(files.file("empty.bin"), "");
    captured<void> put;
    ASSERT_EQ(http_comm::send_request(file_upload("/upload", "empty.bin", 0, put.callback())), error::code::ok);

    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    ASSERT_TRUE(tick_until([&] { return put.count() == 1; }));
    EXPECT_EQ(put.answers[0].status, 200u);
    EXPECT_EQ(put.threads[0], std::this_thread::get_id());
    const auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.header("Content-Length"), "0");
    EXPECT_TRUE(received.body.empty());
}

TEST_F(transport_test, a_file_body_is_read_by_each_attempt_as_the_file_is_then)
{
    // 100000 bytes is the length every upload in this test announces, whatever is on disk at the
    // time.
    const std::string bytes(100000, 'f');
    struct row {
        const char* name;
        std::string on_disk; // "" for no file at all
        std::uint32_t status;
        CURLcode code;
        std::size_t requests;
    };
    const std::vector<row> rows = {
        // A log still being written: the measured part goes out.
        {"grown", bytes + "more", 200, CURLE_OK, 1},
        // Gone or shorter than measured: nothing is sent, never a padded body.
        {"shrunk", bytes.substr(0, bytes.size() / 2), 0, CURLE_READ_ERROR, 0},
        {"missing", "", 0, CURLE_READ_ERROR, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        server.clear_requests();
        const std::string name = std::string(r.name) + ".bin";
        if (!r.on_disk.empty()) {
            testing::write_bytes(files.file(name), r.on_disk);
        }
        server.script("PUT", "/file", {reply(200)});
        captured<void> put;
        ASSERT_EQ(http_comm::send_request(file_upload("/file", name, bytes.size(), put.callback())),
                  error::code::ok);
        ASSERT_TRUE(tick_until([&] { return put.count() == 1; }));
        EXPECT_EQ(put.answers[0].status, r.status);
        EXPECT_EQ(put.answers[0].curl_code, r.code);
        EXPECT_EQ(put.threads[0], std::this_thread::get_id());
        // Zero requests with CURLE_READ_ERROR means the transfer failed locally on reading the
        // file, and the failure still arrived through tick with status 0.
        ASSERT_EQ(server.request_count(), r.requests);
        if (r.requests == 1) {
            EXPECT_EQ(server.requests()[0].body, bytes);
        }
    }

    // A retry reads the file again from its first byte, as it is at that attempt.
    server.clear_requests();
    testing::write_bytes(files.file("retried.bin"), bytes);
    server.script("PUT", "/retried", {reply(503), reply(200)});
    // The observer runs as each request arrives, so after the first attempt (answered 503) the
    // file holds only 'g' bytes of the same length, which the retry must read from its first byte.
    server.set_request_observer([&](const testing::recorded_request&) {
        testing::write_bytes(files.file("retried.bin"), std::string(bytes.size(), 'g'));
    });
    captured<void> retried;
    ASSERT_EQ(http_comm::send_request(file_upload("/retried", "retried.bin", bytes.size(), retried.callback())),
              error::code::ok);
    // Ten seconds leaves room for the back-off wait before the retry.
    ASSERT_TRUE(tick_until([&] { return retried.count() == 1; }, std::chrono::seconds(10)));
    // The observer is removed before the test ends, since it refers to this test's locals.
    server.set_request_observer({});
    EXPECT_EQ(retried.answers[0].status, 200u) << "libcurl code " << retried.answers[0].curl_code;
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, bytes);
    EXPECT_EQ(sent[1].body, std::string(bytes.size(), 'g'));
}

TEST_F(transport_test, the_proxy_applies_to_transfers_prepared_after_it_is_set)
{
    ASSERT_EQ(set_http_proxy(server.base_url().c_str()), error::code::ok);
    // A null text from the game changes nothing.
    ASSERT_EQ(set_http_proxy(nullptr), error::code::ok);
    captured<echo_record> via_proxy;
    // An .invalid host never resolves, so an answer can only come through the proxy.
    ASSERT_EQ(http_comm::send_request(
                  make_request<plain_get>(http_comm::method_get, "http://backend.invalid/p", via_proxy.callback())),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return via_proxy.count() == 1; }));
    EXPECT_EQ(via_proxy.answers[0].status, 404u) << "the stand-in answered in the proxy's place";
    EXPECT_EQ(server.requests().at(0).path, "http://backend.invalid/p");

    ASSERT_EQ(set_http_proxy(""), error::code::ok);
    captured<echo_record> direct;
    ASSERT_EQ(http_comm::send_request(make_request<plain_get>(http_comm::method_get, url("/d"), direct.callback())),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return direct.count() == 1; }));
    EXPECT_EQ(server.requests().at(1).path, "/d");
}

TEST_F(transport_test, failed_exchanges_end_with_status_0_and_the_libcurl_code)
{
    // A one-second stall limit lets the never-answering route time out sooner than the fixture's
    // two seconds.
    set_limits(http_comm_impl::transfer_limits{.connect_timeout_ms = 2000, .stall_timeout_s = 1});
    testing::backend_stand_in closed;
    closed.start();
    const std::string refused = closed.base_url() + "/x";
    closed.stop();

    server.script("GET", "/dropped", {faulty(reply_fault::drop_mid_body)});
    server.script("GET", "/oversized", {faulty(reply_fault::oversized_content_length)});
    server.script("GET", "/silent", {faulty(reply_fault::never_answer)});

    struct row {
        const char* method;
        std::string target;
        CURLcode code;
    };
    // Rows cover a refused connection, schemes other than http in either letter case, a URL with
    // no scheme, a body cut short, a Content-Length longer than the body, a silent server and a
    // method the transport rejects.
    const std::vector<row> rows = {
        {http_comm::method_get, refused, CURLE_COULDNT_CONNECT},
        {http_comm::method_get, "file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {http_comm::method_get, "ftp://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
        {http_comm::method_get, "FILE:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {http_comm::method_get, "127.0.0.1/no-scheme", CURLE_UNSUPPORTED_PROTOCOL},
        {http_comm::method_get, url("/dropped"), CURLE_PARTIAL_FILE},
        {http_comm::method_get, url("/oversized"), CURLE_PARTIAL_FILE},
        {http_comm::method_get, url("/silent"), CURLE_OPERATION_TIMEDOUT},
        {"BREW", url("/pot"), CURLE_BAD_FUNCTION_ARGUMENT},
    };
    // Held by pointer because each callback captures its object's address, which must not move as
    // the vector grows; the mutex also makes captured unmovable.
    std::vector<std::unique_ptr<captured<echo_record>>> seen;
    for (const auto& r : rows) {
        seen.push_back(std::make_unique<captured<echo_record>>());
        ASSERT_EQ(http_comm::send_request(make_request<plain_get>(r.method, r.target, seen.back()->callback())),
                  error::code::ok);
    }
    // All rows run concurrently; the wait ends once each has exactly one answer.
    ASSERT_TRUE(tick_until([&] {
        return std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s->count() == 1; });
    }));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& answer = seen[i]->answers[0];
        EXPECT_EQ(answer.status, 0u) << rows[i].target;
        EXPECT_EQ(answer.curl_code, rows[i].code) << rows[i].target;
        // The answer reports the target exactly as given, even when nothing was fetched from it.
        EXPECT_EQ(answer.url, rows[i].target);
    }
    // Status 0 is not retried: each faulty route saw one request.
    EXPECT_EQ(server.request_count(), 3u);
    server.release_held();
}

TEST_F(transport_test, many_concurrent_requests_each_get_their_own_answer_once)
{
    // The route echoes each body back, so every answer can be matched to the request that caused
    // it.
    server.add_route("POST", "/echo/.*", [](const testing::recorded_request& request) {
        return reply(201, request.body);
    });
    constexpr int count = 48;
    std::vector<std::unique_ptr<captured<echo_record>>> seen;
    for (int i = 0; i < count; ++i) {
        seen.push_back(std::make_unique<captured<echo_record>>());
        auto request = make_request<text_post>(http_comm::method_post, url("/echo/" + std::to_string(i)), {});
        request.body = "body " + std::to_string(i);
        http_comm::complete_request(request, seen.back()->callback());
        ASSERT_EQ(http_comm::send_request(std::move(request)), error::code::ok);
    }
    // The wait uses >= 1 so it ends even if some request were answered twice; the exact count is
    // checked after the extra ticks.
    ASSERT_TRUE(tick_until([&] {
        return std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s->count() >= 1; });
    }));
    // Twenty more ticks must all find the queue empty, showing no answer is waiting to be
    // delivered a second time.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(http_comm::tick(), error::code::callback_queue_empty);
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(seen[i]->count(), 1u);
        EXPECT_EQ(seen[i]->answers[0].status, 201u) << "libcurl code " << seen[i]->answers[0].curl_code;
        EXPECT_EQ(seen[i]->answers[0].body, "body " + std::to_string(i));
    }
}

TEST_F(transport_test, clearing_pending_tasks_drops_the_answer_of_a_running_transfer)
{
    // The 300 ms delay keeps the transfer running while the tasks are cleared.
    auto slow = reply(201, "late");
    slow.delay = std::chrono::milliseconds(300);
    server.script("POST", "/slow", {slow});
    captured<echo_record> seen;
    ASSERT_EQ(http_comm::send_request(make_request<text_post>(http_comm::method_post, url("/slow"), seen.callback())),
              error::code::ok);
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    EXPECT_EQ(http_comm::clear_pending_tasks(), error::code::ok);
    // 800 ms of ticking is well past the 300 ms delay, so the answer would have reached the
    // callback by then unless it was dropped.
    EXPECT_FALSE(tick_until([&] { return seen.count() > 0; }, std::chrono::milliseconds(800)));
}

TEST_F(transport_test, shutdown_with_transfers_in_flight_ends_promptly_without_callbacks)
{
    // One answer already waits in the queue for a tick that never comes.
    server.script("POST", "/answered", {reply(201)});
    captured<echo_record> answered;
    ASSERT_EQ(http_comm::send_request(
                  make_request<text_post>(http_comm::method_post, url("/answered"), answered.callback())),
              error::code::ok);
    // Polled without tick, which would deliver the answer; one queued entry means the answer is
    // back and waiting.
    const auto queued = [] { return singleton<callback_queue>::get()->size() == 1; };
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !queued() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(queued());

    server.script("POST", "/silent", {faulty(reply_fault::never_answer)});
    captured<echo_record> seen;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(
            http_comm::send_request(make_request<text_post>(http_comm::method_post, url("/silent"), seen.callback())),
            error::code::ok);
    }
    ASSERT_TRUE(server.wait_for_requests(6, std::chrono::seconds(5)));
    const auto started = std::chrono::steady_clock::now();
    // Shutdown must return within two seconds despite the open transfers, and must run neither the
    // queued callback nor any other.
    http_comm::shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // After shutdown, tick and send_request report the queue and pool as missing rather than
    // accepting work.
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_missing);
    EXPECT_EQ(seen.count(), 0u);
    EXPECT_EQ(answered.count(), 0u);
    EXPECT_EQ(http_comm::send_request(make_request<text_post>(http_comm::method_post, url("/silent"), seen.callback())),
              error::code::request_pool_missing);
    server.release_held();
}

// Takes the place of libcurl's global init with the same parameter and always fails, so init takes
// its failure path.
CURLcode failing_global_init(long)
{
    return CURLE_FAILED_INIT;
}

TEST_F(transport_test, without_libcurl_a_request_fails_through_its_callback)
{
    // The fixture's init succeeded, so the transport is shut down first and started again with the
    // failing global init.
    http_comm::shutdown();
    http_comm_impl::curl::set_global_init_for_testing(&failing_global_init);
    EXPECT_EQ(http_comm::init(), error::code::curl_init_failed);
    http_comm_impl::curl::set_global_init_for_testing(nullptr);

    captured<echo_record> seen;
    ASSERT_EQ(http_comm::send_request(make_request<plain_get>(http_comm::method_get, url("/x"), seen.callback())),
              error::code::ok);
    ASSERT_TRUE(tick_until([&] { return seen.count() == 1; }));
    EXPECT_EQ(seen.answers[0].status, 0u);
    EXPECT_EQ(seen.answers[0].curl_code, CURLE_FAILED_INIT);
    EXPECT_EQ(server.request_count(), 0u);
}

// A plain TEST without the fixture, so the transport was never started.
TEST(transport_lifecycle, before_start_nothing_is_sent_and_the_exports_say_so)
{
    bool called = false;
    auto request = make_request<plain_get>(http_comm::method_get, "http://127.0.0.1:1/",
                                           [&](const http_comm::http_response<echo_record>&) { called = true; });
    EXPECT_EQ(http_comm::send_request(std::move(request)), error::code::request_pool_missing);
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_missing);
    EXPECT_EQ(clear_pending_tasks(), error::code::request_pool_missing);
    // Ticking without a queue runs no callback; the request was refused, so called stays false.
    tick(0.0f);
    EXPECT_FALSE(called);
    // Shutdown without a start, and then a second time, must be harmless.
    http_comm::shutdown();
    http_comm::shutdown();
}

TEST(transport_lifecycle, module_start_and_stop_can_repeat)
{
    for (int round = 0; round < 3; ++round) {
        // A second init while started must also return ok, and each round ends with the queue
        // gone.
        ASSERT_EQ(http_comm::init(), error::code::ok);
        ASSERT_EQ(http_comm::init(), error::code::ok);
        EXPECT_EQ(http_comm::tick(), error::code::callback_queue_empty);
        EXPECT_EQ(clear_pending_tasks(), error::code::ok);
        http_comm::shutdown();
        EXPECT_EQ(http_comm::tick(), error::code::callback_queue_missing);
    }
}

} // namespace
} // namespace corvanta::test_support
