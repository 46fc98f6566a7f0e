// The WebVTT saver: cue times and texts from a key ring, read back from the file it wrote.
#include "video_fixture.h"

#include "capture/helper_shared_block.h"
#include "core/utilities.h"
#include "helper/shared_memory_context.h"
#include "helper/subtitle_saver.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace corvanta::video_testing {
namespace {

// Copies the bytes that read_file returns into a string without translation, so CR LF pairs reach
// parse_cues as written.
std::string read_text(const std::filesystem::path& path)
{
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// One cue holds three lines: its number, its time range and its key names.
struct cue {
    std::string number;
    std::string times;
    std::string text;
    bool operator==(const cue&) const = default;
};

// Lets gtest print a cue when a comparison fails.
std::ostream& operator<<(std::ostream& out, const cue& c)
{
    return out << "{" << c.number << " | " << c.times << " | " << c.text << "}";
}

// Parses the file as a WebVTT reader would, insisting on CR LF line ends and the header.
std::vector<cue> parse_cues(const std::string& file)
{
    // The header has a space before its CR LF and a blank line after it.
    const std::string header = "WEBVTT \r\n\r\n";
    EXPECT_EQ(file.substr(0, header.size()), header);
    std::vector<std::string> lines;
    for (std::size_t start = header.size(); start < file.size();) {
        const auto end = file.find("\r\n", start);
        // Trailing text without a CR LF is reported as a failure and dropped.
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line does not end in CR LF: " << file.substr(start);
            break;
        }
        const std::string line = file.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in " << line;
        lines.push_back(line);
        start = end + 2;
    }
    std::vector<cue> cues;
    // Lines come in groups of four; a trailing partial group fails this check, and the loop below
    // stops before it.
    EXPECT_EQ(lines.size() % 4, 0u) << "every cue is number, times, text and a blank line";
    for (std::size_t i = 0; i + 3 < lines.size(); i += 4) {
        EXPECT_EQ(lines[i + 3], "");
        cues.push_back({lines[i], lines[i + 1], lines[i + 2]});
    }
    return cues;
}

// Sample times `step` milliseconds apart from `start`, one per position of a ring of `length`.
std::vector<std::int64_t> every(std::int64_t step, std::size_t length, std::int64_t start = 5000)
{
    // For example, every(250, 4) gives 5000, 5250, 5500, 5750.
    std::vector<std::int64_t> times(length);
    for (std::size_t i = 0; i < length; ++i) {
        times[i] = start + static_cast<std::int64_t>(i) * step;
    }
    return times;
}

// Saves into the folder, ignores the returned error code, and parses whatever CrashVideo.vtt then
// holds.
std::vector<cue> save_and_parse(const temp_folder& folder, const helper::key_ring_view& keys, helper::cue_span span,
                                const std::vector<std::string>& names)
{
    helper::save_subtitle(folder.path().string(), keys, span, names);
    return parse_cues(read_text(folder.path() / "CrashVideo.vtt"));
}

TEST(subtitle_saver, each_change_closes_a_cue_and_the_state_at_the_end_gets_the_last)
{
    temp_folder folder;
    log_capture log;
    const std::vector<std::uint64_t> masks{0, 0, 1, 1, 3, 0, 0, 0};
    const auto times = every(250, masks.size());
    // The window runs from read index 0 up to, not including, write index 6, so samples timed 5000
    // to 6250 count. Times are taken from the span start 5000: changes at 5500, 6000 and 6250 give
    // cue edges at 0.5, 1.0 and 1.25 s, and the last cue ends at the span end, 1.5 s. Bit 0 is W
    // and bit 1 is A, and every name is followed by a comma and a space.
    const auto cues = save_and_parse(folder, {masks, times, 0, 6}, {5000, 6500}, {"W", "A"});
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.500", ""},
                                      {"1", "00:00:00.500 --> 00:00:01.000", "W, "},
                                      {"2", "00:00:01.000 --> 00:00:01.250", "W, A, "},
                                      {"3", "00:00:01.250 --> 00:00:01.500", ""}}));
    // The log joins the folder and file name with a forward slash.
    EXPECT_TRUE(log.contains("[CorvantaHelper] [info] saving subtitle to: " + folder.path().string() +
                             "/CrashVideo.vtt"));
}

TEST(subtitle_saver, cues_span_the_times_the_samples_were_taken)
{
    temp_folder folder;
    // Samples as a busy helper takes them: one late, one pair close together. Times count from the span's
    // start.
    const std::vector<std::uint64_t> masks{1, 1, 2, 2, 1, 1};
    const std::vector<std::int64_t> times{40000, 40333, 40666, 41450, 41460, 41800};
    // Changes at the samples timed 40666 and 41460 become edges at 0.666 and 1.460 s. The sample
    // at 41450 repeats state 2, and the one at 41800 sits at the write index, outside the window.
    const auto cues = save_and_parse(folder, {masks, times, 0, 5}, {40000, 41500}, {"Q", "E"});
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.666", "Q, "},
                                      {"1", "00:00:00.666 --> 00:00:01.460", "E, "},
                                      {"2", "00:00:01.460 --> 00:00:01.500", "Q, "}}));
}

TEST(subtitle_saver, the_cues_cover_the_span_and_nothing_outside_it)
{
    temp_folder folder;
    const std::vector<std::uint64_t> masks{1, 1, 2, 2, 4, 0, 9};
    // Samples run from 1000 to 1600 ms; with write index 6, the mask 9 sample at 1600 is never
    // read.
    const auto times = every(100, masks.size(), 1000);
    struct span_case {
        helper::cue_span span;
        std::vector<cue> expected;
    };
    const span_case cases[] = {
        // Starting between samples: the state then is the newest sample's before it. The sample after
        // the end is left out.
        {{1150, 1450},
         {{"0", "00:00:00.000 --> 00:00:00.050", "a, "},
          {"1", "00:00:00.050 --> 00:00:00.250", "b, "},
          {"2", "00:00:00.250 --> 00:00:00.300", "c, "}}},
        // Starting before the oldest sample: its state is the first known.
        {{900, 1600},
         {{"0", "00:00:00.000 --> 00:00:00.300", "a, "},
          {"1", "00:00:00.300 --> 00:00:00.500", "b, "},
          {"2", "00:00:00.500 --> 00:00:00.600", "c, "},
          {"3", "00:00:00.600 --> 00:00:00.700", ""}}},
    };
    // Every case uses the same folder, and each save replaces the file.
    for (const auto& c : cases) {
        EXPECT_EQ(save_and_parse(folder, {masks, times, 0, 6}, c.span, {"a", "b", "c"}), c.expected)
            << c.span.start_ms;
    }
}

TEST(subtitle_saver, long_rings_give_minutes_and_hours)
{
    temp_folder folder;
    // 4 samples a second: a change after 75 s, another after 3725.5 s.
    std::vector<std::uint64_t> masks(4 * 3800, 0);
    std::fill(masks.begin() + 300, masks.end(), 1);
    std::fill(masks.begin() + 14902, masks.end(), 0);
    const auto times = every(250, masks.size());
    // At 250 ms per sample, index 300 is 75000 ms (00:01:15.000) and index 14902 is 3725500 ms
    // (01:02:05.500); the span ends 250 ms later, at 01:02:05.750.
    const auto cues = save_and_parse(folder, {masks, times, 0, 14903}, {5000, 5000 + 14903 * 250}, {"Shift"});
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:01:15.000", ""},
                                      {"1", "00:01:15.000 --> 01:02:05.500", "Shift, "},
                                      {"2", "01:02:05.500 --> 01:02:05.750", ""}}));
}

TEST(subtitle_saver, a_wrapped_ring_is_read_from_its_oldest_sample)
{
    temp_folder folder;
    // K = 8 after K + 3 samples: read index 4, write index 3; the window is positions 4..7, 0..2.
    const std::vector<std::uint64_t> masks{4, 4, 1, 9, 2, 2, 2, 4};
    // Positions 0..2 were written after 4..7.
    const std::vector<std::int64_t> times{1400, 1500, 1600, 1300, 1000, 1100, 1200, 1300};
    // Read in ring order, the window holds masks 2, 2, 2, 4, 4, 4, 1 at 1000 to 1600 ms. Index 3
    // is the write index, so its mask 9 never shows.
    const auto cues = save_and_parse(folder, {masks, times, 4, 3}, {1000, 1700}, {"a", "b", "c"});
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.300", "b, "},
                                      {"1", "00:00:00.300 --> 00:00:00.600", "c, "},
                                      {"2", "00:00:00.600 --> 00:00:00.700", "a, "}}));
}

TEST(subtitle_saver, only_keys_with_a_name_slot_are_named)
{
    temp_folder folder;
    // Bits 1 (empty name) and 2 (no slot: at or above the key count) and 63.
    const std::vector<std::uint64_t> masks{0b111 | (1ull << 63), 0, 0};
    const auto times = every(200, masks.size());
    // Bit 0 gives Fire, and bit 1 gives an empty name that is still followed by its comma. Bits 2
    // and 63 have no name and add nothing.
    const auto cues = save_and_parse(folder, {masks, times, 0, 2}, {5000, 5400}, {"Fire", ""});
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.200", "Fire, , "},
                                      {"1", "00:00:00.200 --> 00:00:00.400", ""}}));

    std::vector<std::string> many(70, "k");
    many[63] = "last";
    // With 70 names, bits 0, 1, 2 and 63 map to names 0, 1, 2 and 63; names 64 to 69 match no bit
    // of a 64-bit mask.
    const auto all = save_and_parse(folder, {masks, times, 0, 2}, {5000, 5400}, many);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, "k, k, k, last, ");
}

TEST(subtitle_saver, no_change_gives_one_cue_and_no_samples_the_header_only)
{
    temp_folder folder;
    const std::vector<std::uint64_t> steady{5, 5, 5, 5};
    const auto times = every(250, steady.size());
    // Mask 5 sets bits 0 and 2, named x and z, and never changes, so one cue covers 0 to 0.75 s.
    EXPECT_EQ(save_and_parse(folder, {steady, times, 0, 3}, {5000, 5750}, {"x", "y", "z"}),
              (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.750", "x, z, "}}));
    // Equal read and write indices give an empty window: the file holds only the header, and no
    // error is returned.
    for (const auto& [read, write] : std::vector<std::pair<int, int>>{{2, 2}, {0, 0}}) {
        EXPECT_FALSE(helper::save_subtitle(folder.path().string(), {steady, times, read, write}, {5000, 5750},
                                           std::vector<std::string>{"x"}));
        EXPECT_EQ(read_text(folder.path() / "CrashVideo.vtt"), "WEBVTT \r\n\r\n") << read << "," << write;
    }
}

TEST(subtitle_saver, refusals_write_no_file_and_say_why)
{
    temp_folder folder;
    const std::vector<std::uint64_t> masks{0, 1, 0};
    const auto times = every(250, masks.size());
    const std::vector<std::int64_t> too_few{0, 250};
    const std::string invalid = "[CorvantaHelper] [error] [Save Subtitle] Invalid argument given, cannot continue...";
    const auto invalid_argument = std::make_error_code(std::errc::invalid_argument);
    struct refusal {
        std::string folder;
        helper::key_ring_view keys;
        std::string line;
        std::error_code error;
    };
    // A valid ring needs non-empty masks, a times vector as long as masks, and read and write
    // indices inside the ring. An empty folder name and a folder that does not exist each fail
    // with their own log line.
    const std::vector<refusal> cases{
        {folder.path().string(), {{}, {}, 0, 0}, invalid, invalid_argument},
        // Indices outside the ring would never meet, reading past its end.
        {folder.path().string(), {masks, times, 0, 3}, invalid, invalid_argument},
        {folder.path().string(), {masks, times, -1, 2}, invalid, invalid_argument},
        {folder.path().string(), {masks, times, 3, 1}, invalid, invalid_argument},
        {folder.path().string(), {masks, too_few, 0, 2}, invalid, invalid_argument},
        {"", {masks, times, 0, 2}, "[CorvantaHelper] [error] [Save Subtitle] Invalid target directory, cannot continue...",
         invalid_argument},
        {folder.path().string() + "/missing", {masks, times, 0, 2},
         "[CorvantaHelper] [error] [Save Subtitle] Failed to create subtitle file, skipping subtitle creation. "
         "Error code: " + std::to_string(ENOENT),
         std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        log_capture log;
        // Every case uses the span 0 to 750, and the result must equal the expected error code.
        EXPECT_EQ(helper::save_subtitle(c.folder, c.keys, {0, 750}, std::vector<std::string>{"k"}), c.error) << c.line;
        EXPECT_TRUE(log.contains(c.line)) << c.line << "\n" << log.text();
    }
    // No refusal leaves anything in the folder, not even the failed open in a missing subfolder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(subtitle_saver, a_failed_write_is_reported_and_leaves_no_subtitle_file)
{
    temp_folder folder;
    log_capture log;
    // Writes to /dev/full fail with no space left on the device. The link sits at the .partial
    // name that the saver writes through, so this test needs a system with /dev/full.
    std::filesystem::create_symlink("/dev/full", folder.path() / "CrashVideo.vtt.partial");
    const std::vector<std::uint64_t> masks{1, 0, 0};
    const auto times = every(250, masks.size());
    EXPECT_EQ(helper::save_subtitle(folder.path().string(), {masks, times, 0, 2}, {5000, 5500},
                                    std::vector<std::string>{"k"}),
              std::make_error_code(std::errc::no_space_on_device));
    EXPECT_TRUE(log.contains("[CorvantaHelper] [error] [Save Subtitle] Failed to write subtitle file.")) << log.text();
    // After the failed write, the final CrashVideo.vtt name does not exist.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashVideo.vtt"));
}

TEST(subtitle_saver, key_names_cannot_break_or_forge_cues)
{
    temp_folder folder;
    const std::vector<std::uint64_t> masks{1, 2, 4, 8, 0, 0};
    const auto times = every(100, masks.size());
    const std::vector<std::string> names{"Jump\r\n\r\n7\r\n00:00:00.000 --> 00:09:00.000\r\nforged", "A-->B",
                                         "<b>Fire</b> & Ice", "Line\nfeed"};
    // Each CR and LF becomes a space, and <, > and & become &lt;, &gt; and &amp;, so a name cannot
    // add lines or a second time range to a cue.
    const auto cues = save_and_parse(folder, {masks, times, 0, 5}, {5000, 5500}, names);
    EXPECT_EQ(cues, (std::vector<cue>{
                        {"0", "00:00:00.000 --> 00:00:00.100", "Jump    7  00:00:00.000 --&gt; 00:09:00.000  forged, "},
                        {"1", "00:00:00.100 --> 00:00:00.200", "A--&gt;B, "},
                        {"2", "00:00:00.200 --> 00:00:00.300", "&lt;b&gt;Fire&lt;/b&gt; &amp; Ice, "},
                        {"3", "00:00:00.300 --> 00:00:00.400", "Line feed, "},
                        {"4", "00:00:00.400 --> 00:00:00.500", ""},
                    }));
}

TEST(subtitle_saver, a_renderer_passes_its_crash_folder_and_the_block_key_names)
{
    // A GUID in the name keeps this mapping apart from any other run.
    const std::string name = "corvanta_shared_mem_" + make_guid_string(false);
    platform::shared_memory_status status;
    auto mapping = platform::shared_memory_mapping::create_exclusive(name, sizeof(shared_mem::helper_shared_block), status);
    ASSERT_TRUE(mapping);
    auto view = platform::shared_memory_view::map(mapping, sizeof(shared_mem::helper_shared_block), status);
    ASSERT_TRUE(view);
    auto* block = static_cast<shared_mem::helper_shared_block*>(view.data());
    // The count is stored with release ordering before the client opens the block.
    shared_mem::store_release(block->key_count, 2);
    std::strcpy(block->key_names[0], "Jump");
    std::strcpy(block->key_names[1], "Crouch");
    // This third name lies past the key count of 2, so it never reaches a cue.
    std::strcpy(block->key_names[2], "not counted");
    helper::shared_memory_context client(name);
    ASSERT_TRUE(client.is_ready());

    temp_folder folder;
    // A folder written with Windows separators still lands in the same place.
    std::wstring crash_folder = wide_path(folder);
    // The path uses backslashes in place of forward slashes, yet the file is found under the
    // forward-slash path below.
    std::replace(crash_folder.begin(), crash_folder.end(), L'/', L'\\');
    const std::vector<std::uint64_t> masks{7, 0, 0};
    const auto times = every(500, masks.size());
    // A falsy error code means success. Mask 7 sets bits 0 to 2, but only the two counted names
    // appear.
    EXPECT_FALSE(helper::save_key_subtitle(crash_folder, {masks, times, 0, 2}, {5000, 6000}, client));

    const auto cues = parse_cues(read_text(folder.path() / "CrashVideo.vtt"));
    EXPECT_EQ(cues, (std::vector<cue>{{"0", "00:00:00.000 --> 00:00:00.500", "Jump, Crouch, "},
                                      {"1", "00:00:00.500 --> 00:00:01.000", ""}}));
}

} // namespace
} // namespace corvanta::video_testing
