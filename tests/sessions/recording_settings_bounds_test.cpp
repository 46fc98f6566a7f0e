// The backend's recording settings are bounded before they reach the ini file, and through it the
// helper: numbers are lowered to the limits, a subtitle type beyond its limit gives way to the default.
#include <gtest/gtest.h>

#include "capture/recording_limits.h"
#include "core/ini_file.h"
#include "tests/sessions/session_fixture.h"

namespace corvanta::test_support {
namespace {

using namespace recording_limits;

// Set by note_answer and polled by the test. It is reset before each session start, so each wait
// is for that row's own answer.
bool answered = false;

void note_answer(const callback_http_response&, const char*)
{
    answered = true;
}

class recording_settings_bounds_test : public session_test {};

TEST_F(recording_settings_bounds_test, settings_beyond_the_limits_are_lowered_to_them)
{
    const std::string longest_type(max_subtitle_type_bytes, 't');
    struct row {
        std::uint32_t fps, kps, total_seconds;
        std::string subtitle;
        std::uint32_t expected_fps, expected_kps, expected_total_seconds;
        std::string expected_subtitle;
    };
    // Values within the limits pass unchanged, and a subtitle of exactly max_subtitle_type_bytes
    // is kept. For the oversized row, seconds drop to max_total_seconds and fps to max_ring_frames
    // divided by it, and a subtitle one byte too long falls back to key_name. Each of fps and kps
    // alone is capped at its maximum, and a total_seconds of 0 passes through.
    const row rows[] = {
        {5, 0, 10, "key_name", 5, 0, 10, "key_name"},
        {max_fps, max_kps, max_ring_frames / max_fps, longest_type, max_fps, max_kps, max_ring_frames / max_fps,
         longest_type},
        {65535, 65535, 32767, longest_type + "t", max_ring_frames / max_total_seconds, max_kps, max_total_seconds,
         "key_name"},
        {max_fps + 1, max_kps + 1, 1, "key_code", max_fps, max_kps, 1, "key_code"},
        // The video keeps its length and loses frame rate: 300 / 13 = 23 frames a second.
        {24, 0, 13, "key_name", 23, 0, 13, "key_name"},
        {4294967295u, 4294967295u, 0, "key_name", max_fps, max_kps, 0, "key_name"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.fps) + " fps, " + std::to_string(r.kps) + " kps, " +
                     std::to_string(r.total_seconds) + " s");
        server.clear_scripts();
        // Each row scripts its own session answer, so that the settings flow through the real
        // session path into the ini file.
        server.script("POST", sessions_path,
                      {reply(201, R"({"session_id":"s","configurations":{"fps":)" + std::to_string(r.fps) +
                                      R"(,"kps":)" + std::to_string(r.kps) + R"(,"total_seconds":)" +
                                      std::to_string(r.total_seconds) + R"(,"subtitle":")" + r.subtitle + "\"}}")});
        answered = false;
        ASSERT_EQ(start_new_session(note_answer), error::code::ok);
        ASSERT_TRUE(tick_until([] { return answered; }));

        const std::string path = ini_path.string();
        EXPECT_EQ(read_ini_fps(path), r.expected_fps);
        EXPECT_EQ(read_ini_kps(path), r.expected_kps);
        EXPECT_EQ(read_ini_total_seconds(path), r.expected_total_seconds);
        EXPECT_EQ(read_ini_sub_type(path), r.expected_subtitle);
        // Whatever the row, the frames kept are at most max_ring_frames, which is fps multiplied
        // by seconds.
        EXPECT_LE(r.expected_fps * r.expected_total_seconds, max_ring_frames);
    }
}

} // namespace
} // namespace corvanta::test_support
