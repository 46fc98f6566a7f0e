/*
 * Tests for building requests and reading answers. They cover placeholder substitution and query
 * appending with percent-encoded values, the trace id format, complete_request preparing a record
 * before it is sent, take_payload choosing between text and file bodies, and http_response parsing
 * a typed record while keeping the raw body. The test_support records come from the transport
 * fixture.
 */
#include <gtest/gtest.h>

#include <regex>

#include "backend/request_record.h"
#include "tests/backend/transport_fixture.h"

namespace corvanta::http_comm {
namespace {

// Only the first occurrence of each placeholder is replaced, and names match case-sensitively.
// Values are percent-encoded, including '/', spaces and braces, so a value of "{b}" cannot create
// a new placeholder. "." and ".." are encoded as %2E so they cannot act as path segments, while
// "..." is left as it is. An unknown name stops the work with url_placeholder_missing, keeping the
// replacements already made.
TEST(path_params, substitutes_encoded_values_in_list_order)
{
    struct row {
        std::string url;
        param_list params;
        error::code result;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"/namespaces/{namespace}/versions/{gameVersionId}/sessions",
         {{"namespace", "my ns"}, {"gameVersionId", "1.0/b"}},
         error::code::ok,
         "/namespaces/my%20ns/versions/1.0%2Fb/sessions"},
        {"/namespaces/{namespace}/versions/", {{"namespace", ""}}, error::code::ok, "/namespaces//versions/"},
        {"/{a}/{a}", {{"a", "x"}}, error::code::ok, "/x/{a}"},
        {"/{a}/{b}", {{"a", "x"}, {"missing", "y"}, {"b", "z"}}, error::code::url_placeholder_missing, "/x/{b}"},
        {"/{a}/{b}", {{"a", "{b}"}, {"b", "z"}}, error::code::ok, "/%7Bb%7D/z"},
        {"/{A}", {{"a", "x"}}, error::code::url_placeholder_missing, "/{A}"},
        {"/unchanged", {}, error::code::ok, "/unchanged"},
        {"/s/{id}/m", {{"id", ".."}}, error::code::ok, "/s/%2E%2E/m"},
        {"/s/{id}/m", {{"id", "."}}, error::code::ok, "/s/%2E/m"},
        {"/s/{id}/m", {{"id", "..."}}, error::code::ok, "/s/.../m"},
        {"/s/{id}/m", {{"id", "../x"}}, error::code::ok, "/s/..%2Fx/m"},
    };
    for (const auto& r : rows) {
        std::string url = r.url;
        EXPECT_EQ(substitute_path_params(url, r.params), r.result) << r.url;
        EXPECT_EQ(url, r.expected) << r.url;
    }
}

// Only values are encoded. Names are copied as they are, and a URL that already has a query still
// gets another '?'.
TEST(query_params, appends_pairs_with_encoded_values_only)
{
    std::string url = "/x";
    EXPECT_EQ(append_query_params(url, {}), error::code::ok);
    EXPECT_EQ(url, "/x");

    EXPECT_EQ(append_query_params(url, {{"k", "a b"}, {"q", "1"}}), error::code::ok);
    EXPECT_EQ(url, "/x?k=a%20b&q=1");

    std::string spaced = "/y?z=1";
    append_query_params(spaced, {{"n m", "v"}});
    EXPECT_EQ(spaced, "/y?z=1?n m=v");
}

// The id is the current Unix time in seconds as lowercase hex, a dash, then 32 hex digits that
// differ between calls. The time must lie within 2 seconds before now.
TEST(trace_id, is_hex_seconds_then_a_fresh_guid)
{
    const std::string first = make_trace_id();
    const std::string second = make_trace_id();
    const std::regex shape("([0-9a-f]+)-([0-9a-f]{32})");
    std::smatch a;
    std::smatch b;
    ASSERT_TRUE(std::regex_match(first, a, shape)) << first;
    ASSERT_TRUE(std::regex_match(second, b, shape)) << second;
    EXPECT_NE(a[2].str(), b[2].str());

    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const auto stamped = static_cast<long long>(std::stoull(a[1].str(), nullptr, 16));
    EXPECT_LE(now - stamped, 2);
    EXPECT_GE(now, stamped);
}

// complete_request copies body into body_text, fills the path placeholders, appends the query and
// stores the callback. Calling the stored callback with an empty response reaches the lambda
// passed in.
TEST(complete_request, writes_body_text_then_url_then_callback)
{
    test_support::text_post request;
    request.method = method_post;
    request.url = "http://h/{ns}/items";
    request.path_params = {{"ns", "a/b"}};
    request.query_params = {{"page", "2"}};
    request.body = "{\"k\":1}";
    bool called = false;
    complete_request(request, [&](const http_response<test_support::echo_record>&) { called = true; });

    EXPECT_EQ(request.body_text, "{\"k\":1}");
    EXPECT_EQ(request.url, "http://h/a%2Fb/items?page=2");
    ASSERT_TRUE(request.callback);
    request.callback({});
    EXPECT_TRUE(called);
}

// For a text record, the payload is body_text, and body is not used. A file record gives its path
// and declared size instead. Even an empty body returns a non-null data pointer.
TEST(take_payload, sends_body_text_or_names_the_file)
{
    auto text = test_support::make_request<test_support::text_post>(method_post, "http://h/", {});
    text.body = "ignored until completed";
    text.body_text = "sent";
    const auto text_payload = take_payload(text);
    EXPECT_EQ(std::string(text_payload.data(), text_payload.size()), "sent");
    EXPECT_FALSE(text_payload.in_file());
    EXPECT_EQ(text_payload.file_path(), "");

    test_support::file_put file;
    file.body = {"/data/log.bin", 4};
    const auto file_payload = take_payload(file);
    EXPECT_TRUE(file_payload.in_file());
    EXPECT_EQ(file_payload.file_path(), "/data/log.bin");
    EXPECT_EQ(file_payload.size(), 4u);
    ASSERT_NE(file_payload.data(), nullptr);

    const request_body empty;
    ASSERT_NE(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0u);
}

// The typed response builds its data from the body text, here through echo_record, and keeps the
// raw body. It also keeps repeated header names in arrival order.
TEST(http_response, reads_the_typed_record_from_the_body_and_keeps_the_text)
{
    const http_response<test_support::echo_record> typed(201, 0, "http://h/", {{"A", "1"}, {"A", "2"}}, "{}");
    EXPECT_EQ(typed.status, 201u);
    EXPECT_EQ(typed.data.text, "parsed:{}");
    EXPECT_EQ(typed.body, "{}");
    ASSERT_EQ(typed.headers.size(), 2u);
    EXPECT_EQ(typed.headers[1].value, "2");

    const http_response<void> untyped(204, 0, "http://h/", {}, "raw text");
    EXPECT_EQ(untyped.body, "raw text");
}

TEST(header_name_equals, ignores_letter_case_only)
{
    EXPECT_TRUE(header_name_equals("content-length", "Content-Length"));
    EXPECT_TRUE(header_name_equals("X-QX-TRACEID", "x-qx-traceid"));
    EXPECT_FALSE(header_name_equals("Content-Length", "Content-Lengt"));
    EXPECT_FALSE(header_name_equals("Content_Length", "Content-Length"));
}

} // namespace
} // namespace corvanta::http_comm
