// Uploading a metadata file over real HTTP: the export's checks, the two requests, every outcome the
// game's callback can report, and a large file streamed without being held.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "backend/sessions/metadata_file.h"
#include "core/narrow_path.h"
#include "testing/fixtures/peak_memory.h"
#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

// One callback report: whether the metadata record was created, whether the file went up, and the
// thread the callback ran on.
struct upload_outcome {
    bool created;
    bool uploaded;
    std::thread::id thread;
};

// Collects callback reports. The mutex is held by both record_upload and count(), so appending and
// polling never touch outcomes at the same time.
struct upload_calls {
    std::mutex mutex;
    std::vector<upload_outcome> outcomes;

    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }
};

void record_upload(bool created, bool uploaded, void* user_value)
{
    // user_value must be the upload_calls passed next to this callback. It is cast back and
    // appended to under that object's lock.
    auto* calls = static_cast<upload_calls*>(user_value);
    std::lock_guard lock(calls->mutex);
    calls->outcomes.push_back({created, uploaded, std::this_thread::get_id()});
}

class metadata_upload_test : public session_test {
protected:
    void SetUp() override
    {
        session_test::SetUp();
        // A session the stand-in knows, as after a real session answer.
        ASSERT_EQ(start_new_session(nullptr), error::code::ok);
        // Waits until the session answer has set config::session_id, because uploads check for a
        // session first. Recorded requests are then cleared so each test sees only its own
        // traffic.
        ASSERT_TRUE(tick_until([] { return !config::session_id.empty(); }));
        server.clear_requests();
        // The space in the name lets tests see the file name sent unchanged in the create body but
        // with an underscore in the upload path.
        file = folder / "game log.txt";
    }

    // Uploads `path` and ticks until the callback came; the callback's outcome.
    upload_outcome upload(const std::string& path)
    {
        // After the first callback arrives, another 100 ms of ticking lets a second, erroneous
        // callback show up before the count is checked.
        EXPECT_EQ(upload_session_metadata(path, "log", record_upload, &calls), error::code::ok);
        EXPECT_TRUE(tick_until([this] { return calls.count() == 1; }));
        tick_for(std::chrono::milliseconds(100));
        EXPECT_EQ(calls.count(), 1u) << "exactly one callback";
        return calls.outcomes.at(0);
    }

    // The create request is posted under this session-scoped path, built from the session id that
    // SetUp waited for.
    std::string session_path() const { return sessions_path + "/" + config::session_id; }

    upload_calls calls;
    std::filesystem::path file;
};

TEST_F(metadata_upload_test, file_goes_to_the_address_the_backend_names)
{
    // CRLF, a NUL and a 0xff byte would reveal any text conversion or truncation on the way. The
    // explicit length of 10 keeps the CRLF pair exact.
    const std::string bytes = std::string("line one\r\n", 10) + std::string(1, '\0') + "\xff tail";
    write_file(file, bytes);
    const upload_outcome outcome = upload(file.string());
    EXPECT_TRUE(outcome.created);
    EXPECT_TRUE(outcome.uploaded);
    // The callback must come on the thread that ticks, which is the test's own, not on a transport
    // thread.
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());

    // Two requests go out in turn: a POST creating the metadata record with the bearer key, then a
    // PUT of the raw bytes.
    const auto created = requests_to("POST", session_path() + "/metadata");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].body,
              R"({"session_id":")" + config::session_id + R"(","filename":"game log.txt","type":"log"})");
    EXPECT_EQ(created[0].header("Authorization"), "Bearer key-1");

    const auto uploads = requests_to("PUT", "/uploads/");
    ASSERT_EQ(uploads.size(), 1u);
    // The PUT goes to the address named in the create answer, which is why the name there has an
    // underscore while the JSON body kept the space.
    EXPECT_EQ(uploads[0].path, "/uploads/" + config::session_id + "/1/game_log.txt");
    EXPECT_EQ(uploads[0].body, bytes);
    EXPECT_EQ(uploads[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(uploads[0].header("Content-Length"), std::to_string(bytes.size()));
    // The upload address receives no bearer key but still gets a trace id.
    EXPECT_FALSE(uploads[0].has_header("Authorization"));
    EXPECT_FALSE(uploads[0].header("X-Qx-Traceid").empty());
}

// A path is UTF-8 whatever the system's code page, or else in the ANSI code page: the export measures,
// names and the transport reads the same file.
TEST_F(metadata_upload_test, a_file_named_outside_ascii_is_measured_named_and_sent)
{
    struct named_file {
        std::string given; // as the game passes it
        std::string utf8;  // the file's name on disk, and the name sent
    };
    // The first name is given in UTF-8 and the second is given in the system code page. Both must
    // resolve to the same file on disk and be sent under the UTF-8 name.
    const named_file names[] = {
        {"journ\xc3\xa9\x65 \xe6\x97\xa5\xe8\xaa\x8c.log", "journ\xc3\xa9\x65 \xe6\x97\xa5\xe8\xaa\x8c.log"},
        {"journ\xe9\x65.log", "journ\xc3\xa9\x65.log"},
    };
    for (const auto& [given, utf8] : names) {
        SCOPED_TRACE(utf8);
        server.clear_requests();
        calls.outcomes.clear();
        // Building the path from a u8string makes the filesystem library read the bytes as UTF-8
        // on every platform, whatever the narrow code page is.
        write_file(folder / std::filesystem::path(std::u8string(utf8.begin(), utf8.end())), "contents");
        // Only the last component differs between the cases, so the folder part is given in UTF-8
        // through utf8_from_path.
        const upload_outcome outcome = upload(utf8_from_path(folder) + "/" + given);
        EXPECT_TRUE(outcome.created);
        EXPECT_TRUE(outcome.uploaded);
        const auto created = requests_to("POST", session_path() + "/metadata");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_NE(created[0].body.find("\"filename\":\"" + utf8 + "\""), std::string::npos) << created[0].body;
        const auto uploads = requests_to("PUT", "/uploads/");
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].body, "contents");
    }
}

TEST_F(metadata_upload_test, empty_file_is_uploaded_as_an_empty_body)
{
    write_file(file, "");
    const upload_outcome outcome = upload(file.string());
    EXPECT_TRUE(outcome.created);
    EXPECT_TRUE(outcome.uploaded);
    const auto uploads = requests_to("PUT", "/uploads/");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body, "");
    // An empty file still produces a PUT, with an explicit Content-Length of 0 rather than no
    // length at all.
    EXPECT_EQ(uploads[0].header("Content-Length"), "0");
}

TEST_F(metadata_upload_test, refused_creation_touches_no_file)
{
    write_file(file, "abc");
    server.script("POST", session_path() + "/metadata", {reply(403)});
    ASSERT_EQ(upload_session_metadata(file.string(), "log", record_upload, &calls), error::code::ok);
    // The file is removed after the call returns but before any tick, so the 403 on create must
    // end the attempt without the file ever being opened.
    std::filesystem::remove(file);
    ASSERT_TRUE(tick_until([this] { return calls.count() == 1; }));
    EXPECT_FALSE(calls.outcomes.at(0).created);
    EXPECT_FALSE(calls.outcomes.at(0).uploaded);
    // No PUT follows a refused create, and the callback reports neither step.
    EXPECT_TRUE(requests_to("PUT", "/uploads/").empty());
}

TEST_F(metadata_upload_test, file_that_changed_since_it_was_measured)
{
    const std::string bytes(4096, 'm');
    struct change {
        const char* name;
        std::function<void()> apply;
        bool uploaded; // else nothing is sent: a shrunk file is never padded
    };
    // Each change lands between measuring the file and sending it. Only growth still allows an
    // upload, because the measured length is still there to be read.
    const change changes[] = {
        {"deleted", [this] { std::filesystem::remove(file); }, false},
        {"truncated to half", [&, this] { std::filesystem::resize_file(file, bytes.size() / 2); }, false},
        // A log still being written: the part that was measured goes out.
        {"grown", [&, this] { write_file(file, bytes + "more"); }, true},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.name);
        calls.outcomes.clear();
        server.clear_requests();
        write_file(file, bytes);
        // The change happens on the server's side while the create request is being answered.
        server.set_request_observer([&](const testing::recorded_request& request) {
            if (request.method == "POST") {
                // Firing on the POST puts the change after the export measured the file and before
                // the upload opens it.
                c.apply();
            }
        });
        ASSERT_EQ(upload_session_metadata(file.string(), "log", record_upload, &calls), error::code::ok);
        ASSERT_TRUE(tick_until([this] { return calls.count() == 1; }));
        // The observer captures c by reference, so it is cleared before the loop moves on and c
        // goes out of scope.
        server.set_request_observer({});
        EXPECT_TRUE(calls.outcomes.at(0).created);
        EXPECT_EQ(calls.outcomes.at(0).uploaded, c.uploaded);
        tick_for(std::chrono::milliseconds(100));
        const auto uploads = requests_to("PUT", "/uploads/");
        // A deleted or shrunk file sends no PUT at all. A grown file sends the 4096 measured
        // bytes, with Content-Length taken from the measurement rather than the current size.
        ASSERT_EQ(uploads.size(), c.uploaded ? 1u : 0u);
        if (c.uploaded) {
            EXPECT_EQ(uploads[0].body, bytes);
            EXPECT_EQ(uploads[0].header("Content-Length"), std::to_string(bytes.size()));
        }
    }
}

// Peak resident memory is what Linux tells, and ThreadSanitizer's shadow of every byte touched (the
// stand-in's own buffers here) would outweigh what is measured.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define CORVANTA_MEASURES_RESIDENT_MEMORY 1
#endif

TEST_F(metadata_upload_test, a_large_file_streams_from_disk_without_the_game_holding_it)
{
    // 64 MiB, written 1 MiB at a time so that the test itself never holds the whole file.
    constexpr std::uint64_t size = std::uint64_t{64} << 20;
    testing::body_digest digest;
    {
        std::ofstream out(file, std::ios::binary);
        std::string chunk(std::size_t{1} << 20, '\0');
        for (std::uint64_t written = 0; written < size; written += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                // Each byte is derived from its absolute offset, so chunks differ from one another
                // and a repeated or reordered chunk would change the digest.
                chunk[i] = static_cast<char>(((written + i) * 2654435761u) >> 13);
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            // The digest is built while writing, so the expected value needs no second read of the
            // file.
            digest.add(chunk.data(), chunk.size());
        }
    }
#ifdef CORVANTA_MEASURES_RESIDENT_MEMORY
    // The meter starts after the file is written, so that the test's own writing buffers are not
    // counted.
    const testing::peak_memory_meter meter;
#endif
    const upload_outcome outcome = upload(file.string());
#ifdef CORVANTA_MEASURES_RESIDENT_MEMORY
    // The peak rise must stay under half the file, which is 32 MiB for this 64 MiB file.
    EXPECT_LT(meter.rise_mib(), static_cast<double>(size / 2) / (1 << 20)) << "the process held a large part of the file";
#endif
    EXPECT_TRUE(outcome.created);
    EXPECT_TRUE(outcome.uploaded);

    const auto uploads = requests_to("PUT", "/uploads/");
    ASSERT_EQ(uploads.size(), 1u);
    // The body is compared by size and digest rather than by content.
    EXPECT_EQ(uploads[0].body_size, size);
    EXPECT_EQ(uploads[0].body_digest, digest.value());
    EXPECT_EQ(uploads[0].header("Content-Length"), std::to_string(size));
}

TEST_F(metadata_upload_test, failed_uploads_report_created_but_not_uploaded)
{
    write_file(file, "abc");
    // A 204 counts as a failure, just like 500 and 401, because success here means only the status
    // the upload expects.
    const std::vector<std::pair<std::string, testing::scripted_reply>> cases = {
        {"server error", reply(500)},
        {"refused", reply(401)},
        {"wrong success status", reply(204)},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        calls.outcomes.clear();
        // Scripts are cleared for each case, so that only this case's PUT answer applies.
        server.clear_scripts();
        server.script("PUT", "/uploads/.*", {answer});
        const upload_outcome outcome = upload(file.string());
        EXPECT_TRUE(outcome.created);
        EXPECT_FALSE(outcome.uploaded);
    }
    // An answer without an address: the attempt fails without reaching any server.
    calls.outcomes.clear();
    server.clear_scripts();
    // The create succeeds with an empty object, so there is no url to upload to.
    server.script("POST", session_path() + "/metadata", {reply(201, "{}")});
    const upload_outcome outcome = upload(file.string());
    EXPECT_TRUE(outcome.created);
    EXPECT_FALSE(outcome.uploaded);
}

TEST_F(metadata_upload_test, checks_before_sending)
{
    // Requires the returned code and exactly one callback reporting neither step, both before any
    // tick. It then repeats the call with no callback, which must return the same code.
    const auto refused = [this](const std::string& path, error::code expected) {
        calls.outcomes.clear();
        EXPECT_EQ(upload_session_metadata(path, "log", record_upload, &calls), expected) << path;
        ASSERT_EQ(calls.count(), 1u) << path;
        EXPECT_FALSE(calls.outcomes[0].created);
        EXPECT_FALSE(calls.outcomes[0].uploaded);
        EXPECT_EQ(upload_session_metadata(path, "log", nullptr, nullptr), expected) << path;
    };
    refused((folder / "missing.txt").string(), error::code::metadata_file_missing);
    // A missing parent folder counts as a missing file.
    refused((folder / "no folder" / "x.txt").string(), error::code::metadata_file_missing);
    // A folder exists but is not a regular file, so it gives metadata_file_status_failed rather
    // than metadata_file_missing.
    refused(folder.string(), error::code::metadata_file_status_failed);

    // Sizes are measured, never read: sparse files stand in for large ones.
    const auto limit = folder / "limit.bin";
    write_file(limit, "");
    // One byte over metadata_file_size_limit is refused. The file is sparse, so it takes no real
    // disk space.
    std::filesystem::resize_file(limit, metadata_file_size_limit + 1);
    refused(limit.string(), error::code::metadata_file_too_large);
    // Exactly at the limit, the file is accepted and reaches the create request. That request is
    // scripted to 403, so no upload of the sparse file follows.
    std::filesystem::resize_file(limit, metadata_file_size_limit);
    server.script("POST", session_path() + "/metadata", {reply(403)});
    calls.outcomes.clear();
    EXPECT_EQ(upload_session_metadata(limit.string(), "log", record_upload, &calls), error::code::ok);
    ASSERT_TRUE(tick_until([this] { return calls.count() == 1; }));
    EXPECT_FALSE(calls.outcomes[0].created);

    write_file(file, "abc");
    // With no session id, the call is refused before any request is made, even though the file is
    // valid.
    config::session_id.clear();
    refused(file.string(), error::code::metadata_session_missing);
    tick_for(std::chrono::milliseconds(50));
    // Of all the calls above, only the file at the limit reached the server.
    EXPECT_EQ(server.request_count(), 1u) << "only the create request of the 3 GiB file";
}

// A link loop is a POSIX lookup failure; libstdc++ of mingw-w64 makes no links.
#if !defined(_WIN32)
TEST_F(metadata_upload_test, path_that_cannot_be_looked_up_raises_the_file_system_error)
{
    // A link to itself: the lookup fails with "too many links", which is not absence.
    const auto loop = folder / "loop";
    // The link points to itself, so every lookup through it fails.
    std::filesystem::create_symlink(loop, loop);
    try {
        // The file system error is thrown out of upload_session_metadata instead of being turned
        // into an error code. Its message names the exists check and carries the looped path.
        upload_session_metadata(loop.string(), "log", record_upload, &calls);
        ADD_FAILURE() << "no error raised";
    } catch (const std::filesystem::filesystem_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("exists"), std::string::npos) << failure.what();
        EXPECT_EQ(failure.path1(), loop);
    }
    // The throw happens before any callback or request.
    EXPECT_EQ(calls.count(), 0u);
    EXPECT_EQ(server.request_count(), 0u);
}
#endif

TEST_F(metadata_upload_test, without_transport_the_checks_still_run)
{
    write_file(file, "abc");
    // With the transport shut down, a valid file gives request_pool_missing. A missing file still
    // gives metadata_file_missing, so the file checks come before the transport check.
    http_comm::shutdown();
    EXPECT_EQ(upload_session_metadata(file.string(), "log", record_upload, &calls),
              error::code::request_pool_missing);
    EXPECT_EQ(upload_session_metadata((folder / "none").string(), "log", record_upload, &calls),
              error::code::metadata_file_missing);
    // A missing file calls back, as checks_before_sending shows, so the missing transport is the
    // refusal that reports no callback.
    EXPECT_EQ(calls.count(), 1u);
}

TEST(metadata_file_name, last_component_of_either_separator)
{
    // The name is whatever follows the last '/' or '\', or the colon of a drive prefix such as
    // "C:z.txt". A trailing separator gives an empty name, and bytes above 0x7f are kept as they
    // are.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c.txt", "c.txt"}, {"C:\\games\\x\\save.bin", "save.bin"}, {"C:z.txt", "z.txt"},
        {"plain.log", "plain.log"}, {"dir/", ""}, {"/", ""}, {"mixed\\dir/last", "last"},
        {"d/\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(metadata_file_name(path), name) << path;
    }
}

} // namespace
} // namespace corvanta::test_support
