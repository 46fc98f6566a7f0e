/*
 * Tests for the libcurl header and body write callbacks that fill a response_block, and for
 * curl_task_pool, which hands out records holding reusable easy handles under numeric keys. The
 * header callback splits "Name: value" lines, treats Content-Length only as a capped reservation
 * size, and refuses input past a total header ceiling. The body callback appends chunks up to a
 * body ceiling. The pool gives out keys in order, reuses idle records oldest first, and frees idle
 * ones in batches sized by cleanup_batch_limit.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>

#include "backend/curl_task.h"
#include "backend/curl_task_pool.h"
#include "backend/periodic_cleaner.h"

namespace corvanta::http_comm_impl {
namespace {

// Passes the line as size-1 items, the way libcurl calls the callback, with the block as user
// data; the return value is the count of bytes taken.
std::size_t feed_header(response_block& block, std::string line)
{
    return curl_task::write_header(line.data(), 1, line.size(), &block);
}

std::size_t feed_body(response_block& block, std::string chunk)
{
    return curl_task::write_body(chunk.data(), 1, chunk.size(), &block);
}

// A line is stored only when a name comes before the first ": ". The value is what follows that
// separator, without the CRLF. Status lines, the blank end line, and "Name:value" without a space
// are skipped, even when they contain ": " later. Every row still reports its whole length as
// taken, so libcurl goes on with the transfer.
TEST(write_header, splits_at_the_first_colon_and_space)
{
    struct row {
        std::string line;
        bool stored;
        std::string name;
        std::string value;
    };
    const std::vector<row> rows = {
        {"Content-Type: application/json\r\n", true, "Content-Type", "application/json"},
        {"Location: http://h/a: b\r\n", true, "Location", "http://h/a: b"},
        {"X-Empty: \r\n", true, "X-Empty", ""},
        {"x-qx-traceid: abc\r\n", true, "x-qx-traceid", "abc"},
        {"NoSpace:value\r\n", false, "", ""},
        {"HTTP/1.1 200 OK\r\n", false, "", ""},
        {"HTTP/1.1 500 Broken: really\r\n", false, "", ""},
        {"\r\n", false, "", ""},
        {":", false, "", ""},
    };
    for (const auto& r : rows) {
        response_block block;
        EXPECT_EQ(feed_header(block, r.line), r.line.size()) << r.line;
        ASSERT_EQ(block.headers.size(), r.stored ? 1u : 0u) << r.line;
        if (r.stored) {
            EXPECT_EQ(block.headers[0].name, r.name);
            EXPECT_EQ(block.headers[0].value, r.value);
        }
    }
}

TEST(write_header, keeps_arrival_order_and_repeated_names)
{
    response_block block;
    feed_header(block, "A: 1\r\n");
    feed_header(block, "B: 2\r\n");
    feed_header(block, "A: 3\r\n");
    ASSERT_EQ(block.headers.size(), 3u);
    EXPECT_EQ(block.headers[2].name, "A");
    EXPECT_EQ(block.headers[2].value, "3");
}

// The header name is matched without regard to letter case. A 4096-byte announcement reserves at
// least that much, while a 2^40-byte one reserves no more than max_body_reserve_bytes plus 64. An
// unreadable number is accepted and ignored, not treated as an error.
TEST(write_header, content_length_is_only_a_capped_reservation_hint)
{
    response_block lower_case;
    feed_header(lower_case, "content-length: 4096\r\n");
    EXPECT_GE(lower_case.body.capacity(), 4096u);

    response_block huge;
    const std::string announced = "Content-Length: 1099511627776\r\n";
    EXPECT_EQ(feed_header(huge, announced), announced.size());
    EXPECT_LE(huge.body.capacity(), max_body_reserve_bytes + 64);

    response_block garbage;
    const std::string unreadable = "Content-Length: -1x\r\n";
    EXPECT_EQ(feed_header(garbage, unreadable), unreadable.size());
}

// The loop also stops once the bytes sent pass the ceiling, so a callback that never refuses fails
// the expectations instead of looping forever. Refusal must come no later than one line past
// max_response_header_bytes.
TEST(write_header, refuses_headers_beyond_the_ceiling)
{
    response_block block;
    const std::string line = "X-Filler: " + std::string(8000, 'a') + "\r\n";
    std::size_t taken = line.size();
    std::size_t sent = 0;
    while (taken == line.size() && sent <= max_response_header_bytes) {
        taken = feed_header(block, line);
        sent += line.size();
    }
    EXPECT_EQ(taken, 0u);
    EXPECT_LE(sent, max_response_header_bytes + line.size());
}

// The body may reach max_response_body_bytes exactly. The next byte makes the callback return 0,
// which libcurl treats as a write error and uses to abort the transfer.
TEST(write_body, appends_chunks_in_order_until_the_ceiling)
{
    response_block block;
    EXPECT_EQ(feed_body(block, "ab"), 2u);
    EXPECT_EQ(feed_body(block, ""), 0u);
    EXPECT_EQ(feed_body(block, "cd"), 2u);
    EXPECT_EQ(block.body, "abcd");

    block.body.assign(max_response_body_bytes - 1, 'x');
    EXPECT_EQ(feed_body(block, "y"), 1u);
    EXPECT_EQ(feed_body(block, "z"), 0u);
    EXPECT_EQ(block.body.size(), max_response_body_bytes);
}

class pool_test : public ::testing::Test {
protected:
    // Easy handles are created only after libcurl's global setup, done once for the suite.
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
    static void TearDownTestSuite() { curl_global_cleanup(); }
};

// Keys start at 0 in creation order. k2 was given back before k0, so it is the oldest idle record
// and comes back first, as the same record. Then comes k0, and only when no idle record is left
// does a new key, 3, appear.
TEST_F(pool_test, acquire_makes_keys_in_order_and_reuses_the_oldest_idle_one)
{
    curl_task_pool pool;
    const auto [k0, r0] = pool.acquire();
    const auto [k1, r1] = pool.acquire();
    const auto [k2, r2] = pool.acquire();
    EXPECT_EQ(k0, 0u);
    EXPECT_EQ(k1, 1u);
    EXPECT_EQ(k2, 2u);
    ASSERT_NE(r0->easy(), nullptr);

    pool.give_back(k2);
    pool.give_back(k0);
    const auto [again, record] = pool.acquire();
    EXPECT_EQ(again, 2u);
    EXPECT_EQ(record, r2);
    EXPECT_EQ(pool.acquire().first, 0u);
    EXPECT_EQ(pool.acquire().first, 3u);
}

// reset clears everything tied to one exchange: id, body, headers, completion and response. It
// keeps the easy handle so the record can be reused.
TEST_F(pool_test, reset_clears_the_exchange_and_body_but_keeps_the_handle)
{
    curl_task_pool pool;
    auto [key, record] = pool.acquire();
    CURL* easy = record->easy();
    record->request_id = 9;
    record->body = http_comm::request_body::from_text("dropped");
    record->completion = [](std::uint32_t, std::int32_t, const std::string&, const std::vector<http_header>&,
                            const std::string&) {};
    ASSERT_TRUE(record->add_header("A", "1"));
    record->response.status = 200;
    record->response.body = "x";

    record->reset();
    EXPECT_EQ(record->request_id, 0u);
    EXPECT_EQ(record->header_list(), nullptr);
    EXPECT_FALSE(record->completion);
    EXPECT_EQ(record->response.status, 0u);
    EXPECT_TRUE(record->response.body.empty());
    EXPECT_EQ(record->easy(), easy);
    EXPECT_TRUE(record->body.empty());
}

// cleanup_batch_limit for 30 held records is 10, so keys 0 to 9, the first given back, are freed.
// The other 20 stay idle, and the next acquire reuses the oldest of them, key 10.
TEST_F(pool_test, cleanup_frees_a_small_batch_of_idle_records)
{
    curl_task_pool pool;
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < 30; ++i) {
        keys.push_back(pool.acquire().first);
    }
    for (const auto key : keys) {
        pool.give_back(key);
    }
    pool.run_cleanup();
    EXPECT_EQ(pool.record_count(), 20u);
    EXPECT_EQ(pool.idle_count(), 20u);
    // The freed keys are gone for good; new records take new keys.
    EXPECT_EQ(pool.acquire().first, 10u);
}

// Sample values only: 10 for 0 and 99 entries, 1 for 150, 2 for 250, and 10 again for 1000. The
// pool tests rely on the same values.
TEST(cleanup_batch_limit, follows_the_number_of_entries_held)
{
    EXPECT_EQ(http_comm::cleanup_batch_limit(0), 10u);
    EXPECT_EQ(http_comm::cleanup_batch_limit(99), 10u);
    EXPECT_EQ(http_comm::cleanup_batch_limit(150), 1u);
    EXPECT_EQ(http_comm::cleanup_batch_limit(250), 2u);
    EXPECT_EQ(http_comm::cleanup_batch_limit(1000), 10u);
}

} // namespace
} // namespace corvanta::http_comm_impl
