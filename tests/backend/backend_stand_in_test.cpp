// How the backend stand-in ends connections, seen from a client that speaks raw bytes over libcurl.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "testing/backend_stand_in/backend_stand_in.h"

namespace corvanta::testing {
namespace {

using easy_handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The code of the first read that does not have to wait, with the byte count it read; `text`, when
// given, receives the bytes.
std::pair<CURLcode, std::size_t> receive_when_ready(CURL* easy, std::chrono::seconds limit,
                                                    std::string* text = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    std::size_t got = 0;
    CURLcode code = curl_easy_recv(easy, buffer, sizeof buffer, &got);
    while (code == CURLE_AGAIN && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        code = curl_easy_recv(easy, buffer, sizeof buffer, &got);
    }
    if (text != nullptr) {
        text->assign(buffer, code == CURLE_OK ? got : 0);
    }
    return {code, got};
}

CURLcode send_whole(CURL* easy, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t now = 0;
        const CURLcode code = curl_easy_send(easy, bytes.data() + sent, bytes.size() - sent, &now);
        if (code == CURLE_AGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (code != CURLE_OK) {
            return code;
        }
        sent += now;
    }
    return CURLE_OK;
}

// A stand-in and one connection to it on which the test speaks raw bytes.
class backend_stand_in_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
        server.start();
        easy.reset(curl_easy_init());
        ASSERT_NE(easy, nullptr);
        curl_easy_setopt(easy.get(), CURLOPT_URL, server.base_url().c_str());
        curl_easy_setopt(easy.get(), CURLOPT_CONNECT_ONLY, 1L);
        ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
    }

    void TearDown() override
    {
        easy.reset();
        curl_global_cleanup();
    }

    // Sends a GET of `path` and gives the first bytes that come back; empty when none do.
    std::string get(const std::string& path)
    {
        std::string answer;
        if (send_whole(easy.get(), "GET " + path + " HTTP/1.1\r\nHost: stand-in\r\n\r\n") == CURLE_OK) {
            receive_when_ready(easy.get(), std::chrono::seconds(10), &answer);
        }
        return answer;
    }

    backend_stand_in server;
    easy_handle easy{nullptr, &curl_easy_cleanup};
};

// A client may send its next request on a kept-alive connection before the stand-in's idle close reaches
// it. Such a request must find the connection ended unanswered, which a client may send again on; a reset
// would fail the request mid-send, as no real HTTP server does it.
TEST_F(backend_stand_in_test, a_request_sent_as_an_idle_connection_closes_finds_it_ended_not_reset)
{
    const std::string answer = get("/first");
    ASSERT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer;

    // Left idle after its answer, the kept-alive connection is ended by the stand-in.
    EXPECT_EQ(receive_when_ready(easy.get(), std::chrono::seconds(10)), std::make_pair(CURLE_OK, std::size_t{0}));

    // A client that has not looked at the connection since still sends a request on it, its body streamed
    // in pieces: a reset answering the first piece fails the next.
    const std::size_t pieces = 10;
    const std::string piece(10000, 'b');
    EXPECT_EQ(send_whole(easy.get(), "PUT /late HTTP/1.1\r\nHost: stand-in\r\nContent-Length: " +
                                         std::to_string(pieces * piece.size()) + "\r\n\r\n"),
              CURLE_OK);
    for (std::size_t sent = 0; sent < pieces; ++sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(send_whole(easy.get(), piece), CURLE_OK) << "piece " << sent;
    }
    EXPECT_EQ(receive_when_ready(easy.get(), std::chrono::seconds(10)), std::make_pair(CURLE_OK, std::size_t{0}));
    EXPECT_EQ(server.request_count(), 1u);
}

// Only the gap between requests on a kept-alive connection is held to the short idle timeout. A client
// busy with many transfers may connect well before it sends; its first request must still be answered.
TEST_F(backend_stand_in_test, a_first_request_sent_later_than_the_idle_timeout_is_answered)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string answer = get("/late");
    EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << "answered with " << answer.size() << " bytes";
    EXPECT_EQ(server.request_count(), 1u);
}

} // namespace
} // namespace corvanta::testing
