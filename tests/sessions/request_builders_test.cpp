// What each builder puts on the wire, checked on the built record (header order included, which the
// server side cannot see).
#include <gtest/gtest.h>

#include <regex>

#include "backend/requests/request_builders.h"

namespace corvanta::http_comm {
namespace {

// Keeps the header order, so a comparison with standard_names also checks the order.
std::vector<std::string> header_names(const std::vector<http_header>& headers)
{
    std::vector<std::string> names;
    for (const auto& header : headers) {
        names.push_back(header.name);
    }
    return names;
}

std::string header_value(const std::vector<http_header>& headers, const std::string& name)
{
    for (const auto& header : headers) {
        if (header.name == name) {
            return header.value;
        }
    }
    // The "<absent>" marker tells a missing header apart from one with an empty value.
    return "<absent>";
}

const std::vector<std::string> standard_names = {"Content-Type", "Authorization", "Accept", "X-Qx-Traceid"};
const std::string base = "http://h:1";
// The version "v 1" is expected percent-encoded as v%201 inside the path.
const std::string sessions = base + "/profiling/public/namespaces/ns/versions/v%201/sessions";

TEST(request_builders, session_requests)
{
    create_new_session session;
    new_session_info body;
    body.build_id = "b";
    build_create_new_session(session, base, "ns", "v 1", "k", body, {});
    EXPECT_STREQ(session.method, "POST");
    EXPECT_EQ(session.url, sessions);
    EXPECT_EQ(header_names(session.headers), standard_names);
    EXPECT_EQ(header_value(session.headers, "Content-Type"), "application/json");
    EXPECT_EQ(header_value(session.headers, "Authorization"), "Bearer k");
    EXPECT_EQ(header_value(session.headers, "Accept"), "application/json");
    // The trace id must be lowercase hex, a dash, then exactly 32 hex digits.
    EXPECT_TRUE(std::regex_match(header_value(session.headers, "X-Qx-Traceid"), std::regex("[0-9a-f]+-[0-9a-f]{32}")));
    EXPECT_EQ(session.body_text, to_json(body));

    create_new_session_on_editor editor;
    build_create_new_session_on_editor(editor, base, "ns", "v 1", "", new_session_on_editor_info{}, {});
    EXPECT_STREQ(editor.method, "POST");
    EXPECT_EQ(editor.url, sessions);
    // An empty key still produces the header, as "Bearer " with nothing after it.
    EXPECT_EQ(header_value(editor.headers, "Authorization"), "Bearer ");
    EXPECT_EQ(editor.body_text.rfind(R"({"country":"",)", 0), 0u);
    // Each built request gets a fresh trace id.
    EXPECT_NE(header_value(editor.headers, "X-Qx-Traceid"), header_value(session.headers, "X-Qx-Traceid"));
}

TEST(request_builders, session_scoped_requests)
{
    create_session_metadata metadata;
    build_create_session_metadata(metadata, base, "ns", "v 1", "s/1", "k", {"s/1", "a.txt", "log"}, {});
    EXPECT_STREQ(metadata.method, "POST");
    // The session id is percent-encoded as one path segment, so "s/1" becomes s%2F1 and adds no
    // level. The body keeps the raw "s/1".
    EXPECT_EQ(metadata.url, sessions + "/s%2F1/metadata");
    EXPECT_EQ(header_names(metadata.headers), standard_names);
    EXPECT_EQ(metadata.body_text, R"({"session_id":"s/1","filename":"a.txt","type":"log"})");

    update_session_with_external_user_id user;
    build_update_session_with_external_user_id(user, base, "ns", "v 1", "k", "..", "u-1", {});
    EXPECT_STREQ(user.method, "PUT");
    // Dots are encoded as well, so ".." cannot act as a parent segment.
    EXPECT_EQ(user.url, sessions + "/%2E%2E");
    EXPECT_EQ(header_names(user.headers), standard_names);
    EXPECT_EQ(user.body_text, R"({"external_user_id":"u-1"})");

    update_session_with_distribution_platform_name platform;
    build_update_session_with_distribution_platform_name(platform, base, "ns", "v 1", "k", "", "steam", {});
    EXPECT_STREQ(platform.method, "PUT");
    // An empty session id leaves only the trailing slash.
    EXPECT_EQ(platform.url, sessions + "/");
    EXPECT_EQ(platform.body_text, R"({"distribution_platform_name":"steam"})");
}

TEST(request_builders, upload_goes_to_the_given_address_without_bearer_key)
{
    // The counts run from 0 to 3221225472, which is above 32 bits, so Content-Length must be
    // written in full.
    for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{3221225472}}) {
        file_upload_session_metadata upload;
        build_file_upload_session_metadata(upload, "http://u:2/up/{sessionId}?sig=a%2Fb", "C:\\logs\\game.log",
                                           count, {});
        EXPECT_STREQ(upload.method, "PUT");
        // The given URL is used verbatim: the placeholder and the %2F are neither filled in nor
        // re-encoded.
        EXPECT_EQ(upload.url, "http://u:2/up/{sessionId}?sig=a%2Fb");
        EXPECT_EQ(header_names(upload.headers),
                  (std::vector<std::string>{"Content-Type", "Content-Length", "X-Qx-Traceid"}));
        EXPECT_EQ(header_value(upload.headers, "Content-Type"), "application/octet-stream");
        EXPECT_EQ(header_value(upload.headers, "Content-Length"), std::to_string(count));
        // The file is named, never read here: every attempt reads it while it is sent.
        const request_body payload = take_payload(upload);
        EXPECT_TRUE(payload.in_file());
        EXPECT_EQ(payload.file_path(), "C:\\logs\\game.log");
        // The payload refers to the file by path and carries the size it was given.
        EXPECT_EQ(payload.size(), count);
    }
}

TEST(request_builders, release_read_has_no_header_and_no_body)
{
    check_release_json release;
    build_check_release_json(release, "https://r/info.json", {});
    EXPECT_STREQ(release.method, "GET");
    EXPECT_EQ(release.url, "https://r/info.json");
    EXPECT_TRUE(release.headers.empty());
    EXPECT_TRUE(release.body_text.empty());
}

// A test-only record with a string body that write_body passes through unchanged. It shows that
// build_submit_profiling_data accepts any record shaped this way.
struct profiling_upload : request_record<std::string, void> {
    static constexpr std::uint32_t expected_status = 204;
    static std::string write_body(const std::string& body) { return body; }
};

TEST(request_builders, profiling_upload_has_no_accept_header)
{
    profiling_upload upload;
    build_submit_profiling_data(upload, base, "ns", "v 1", "k", std::string(R"({"frames":[]})"), {});
    EXPECT_STREQ(upload.method, "PUT");
    EXPECT_EQ(upload.url, base + "/data/public/namespaces/ns/versions/v%201");
    // Unlike the standard set, this request omits Accept.
    EXPECT_EQ(header_names(upload.headers),
              (std::vector<std::string>{"Content-Type", "Authorization", "X-Qx-Traceid"}));
    EXPECT_EQ(header_value(upload.headers, "Authorization"), "Bearer k");
    EXPECT_EQ(upload.body_text, R"({"frames":[]})");
}

} // namespace
} // namespace corvanta::http_comm
