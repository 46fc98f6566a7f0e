/*
 * Registers the session service routes on a backend_stand_in and keeps the sessions they open in
 * one session_book, shared by the route handlers through a shared_ptr. Opening a session draws a
 * random id and stores it; the update and metadata routes take the id from the request path and
 * answer 404 for unknown ones. The metadata route numbers each upload with an atomic counter and
 * builds an upload address on the same server, which the catch-all /uploads route accepts. Every
 * reply is built by answer, which echoes the trace header when the request has one.
 */
#include "testing/backend_stand_in/session_routes.h"

#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace corvanta::testing {

namespace {

// Regex for the session collection; [^/]+ limits each of namespace and version to one path
// segment, and the other routes extend this pattern.
const std::string sessions_route = "/profiling/public/namespaces/[^/]+/versions/[^/]+/sessions";

struct session_book {
    std::mutex mutex;
    std::set<std::string> sessions;
    // Seeded once from std::random_device; every draw happens inside open_session under mutex.
    std::mt19937_64 random{std::random_device{}()};
    // Atomic because the metadata handler increments it without taking the mutex.
    std::atomic<std::uint64_t> uploads{0};

    std::string open_session()
    {
        std::lock_guard lock(mutex);
        // Two 64-bit draws printed as 16 hex digits each give 32 characters plus the terminator,
        // which fills the 33-byte buffer exactly.
        char id[33];
        std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        // A duplicate draw leaves the set unchanged, and the same id is returned.
        sessions.insert(id);
        return id;
    }

    bool knows(const std::string& id)
    {
        std::lock_guard lock(mutex);
        return sessions.count(id) != 0;
    }
};

scripted_reply answer(const recorded_request& request, int status, std::string body = {})
{
    scripted_reply reply;
    reply.status = status;
    reply.body = std::move(body);
    if (request.has_header("X-Qx-Traceid")) {
        reply.headers.emplace_back("X-Qx-Traceid", request.header("X-Qx-Traceid"));
    }
    return reply;
}

bool authorised(const recorded_request& request)
{
    const std::string value = request.header("Authorization");
    // Needs "Bearer " followed by at least one character; a value of exactly "Bearer " fails.
    return value.size() > 7 && value.compare(0, 7, "Bearer ") == 0;
}

// The session id segment after ".../sessions/", up to the next "/".
std::string session_segment(const std::string& path)
{
    const std::string marker = "/sessions/";
    const auto start = path.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    // With no later "/", find returns npos and npos - from reaches past the end, so substr takes
    // the rest: ".../sessions/abc" and ".../sessions/abc/metadata" both give "abc".
    const auto from = start + marker.size();
    return path.substr(from, path.find('/', from) - from);
}

// Member of the request's JSON object, "" when absent or not a string.
std::string body_member(const std::string& body, const char* name)
{
    rapidjson::Document document;
    // Iterative parsing keeps stack use bounded however deeply the body nests.
    document.Parse<rapidjson::kParseIterativeFlag>(body.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        return {};
    }
    const auto member = document.FindMember(name);
    return member != document.MemberEnd() && member->value.IsString() ? member->value.GetString() : "";
}

std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Keeps letters, digits, "-", "_" and "." of a file name for the upload address.
std::string address_safe(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        out += plain ? c : '_';
    }
    // Every other byte becomes "_", so "crash dump.dmp" gives "crash_dump.dmp"; an empty result
    // and "." or ".." are replaced by "file", so the name stays one ordinary path segment.
    return out.empty() || out == "." || out == ".." ? "file" : out;
}

} // namespace

void add_session_routes(backend_stand_in& server)
{
    // Captured by each handler that uses it, so the book lives as long as any route that holds it.
    auto book = std::make_shared<session_book>();

    server.add_route("POST", sessions_route, [book](const recorded_request& request) {
        if (!authorised(request)) {
            return answer(request, 401, R"({"errorCode":401,"errorMessage":"missing bearer key"})");
        }
        const std::string id = book->open_session();
        return answer(request, 201,
                      R"({"session_id":")" + id + R"(","configurations":)" + stand_in_session_configurations +
                          R"(,"game_symbols":[],"game_variables":[],"pdb_age":1,)"
                          R"("pdb_guid":"00000000000000000000000000000000","public_module":"sample_game.exe"})");
    });

    // [^/]* allows an empty id, which matches no session and gets 404.
    server.add_route("PUT", sessions_route + "/[^/]*", [book](const recorded_request& request) {
        if (!authorised(request)) {
            return answer(request, 401);
        }
        return answer(request, book->knows(session_segment(request.path)) ? 204 : 404);
    });

    // Captures the server by reference for base_url, so the server has to outlive this handler.
    server.add_route("POST", sessions_route + "/[^/]*/metadata", [book, &server](const recorded_request& request) {
        if (!authorised(request)) {
            return answer(request, 401);
        }
        const std::string id = session_segment(request.path);
        if (!book->knows(id)) {
            return answer(request, 404, R"({"errorCode":404,"errorMessage":"session not found"})");
        }
        const std::string filename = body_member(request.body, "filename");
        const std::string type = body_member(request.body, "type");
        // The counter is shared by all sessions, so keys stay unique even for repeated file names:
        // the third upload overall, of "crash dump.dmp", gives "<id>/3/crash_dump.dmp".
        const std::string key = id + "/" + std::to_string(++book->uploads) + "/" + address_safe(filename);
        // Each value passes through json_text, since filename and type come from the client and
        // may hold quotes or control characters.
        return answer(request, 201,
                      R"({"session_id":)" + json_text(id) + R"(,"filename":)" + json_text(filename) +
                          R"(,"type":)" + json_text(type) + R"(,"key":)" + json_text(key) + R"(,"url":)" +
                          json_text(server.base_url() + "/uploads/" + key) + R"(,"value":""})");
    });

    // Accepts any upload path without checking authorisation or whether the session exists.
    server.add_route("PUT", "/uploads/.+", [](const recorded_request& request) { return answer(request, 200); });

    server.add_route("PUT", "/data/public/namespaces/[^/]+/versions/[^/]+", [](const recorded_request& request) {
        return answer(request, authorised(request) ? 204 : 401);
    });

    // A fixed release document; its contents do not depend on the request.
    server.add_route("GET", stand_in_release_path, [](const recorded_request& request) {
        return answer(request, 200, R"({
  "sdk": {
    "latest": {"version": "2.20.0", "releaseNotesURL": "https://example.invalid/notes/2.20.0", "date": "2026-11-30",
               "files": [{"type": "zip", "filename": "corvanta-sdk-2.20.0.zip",
                          "url": "https://example.invalid/sdk/2.20.0.zip", "sha512": "0f", "size": "18874368"}]},
    "other": [{"version": "2.19.2", "releaseNotesURL": "https://example.invalid/notes/2.19.2", "date": "2026-09-14",
               "files": []}]
  },
  "cli": {
    "latest": {"version": "1.4.1", "releaseNotesURL": "https://example.invalid/notes/cli-1.4.1", "date": "2026-10-02",
               "files": [{"type": "tar", "filename": "corvanta-cli-1.4.1.tar.gz",
                          "url": "https://example.invalid/cli/1.4.1.tar.gz", "sha512": "a1", "size": "5242880"}]},
    "other": []
  }
})");
    });
}

} // namespace corvanta::testing
