// The helper's parts that the program runs cannot show on their own: line format and thread safety of
// the logger, the ini file, the presets, the bounds of the block's texts, and the null renderer's savers.
#include "helper_fixture.h"

#include "capture/helper_shared_block.h"
#include "core/utilities.h"
#include "helper/file_in_progress.h"
#include "helper/helper_settings.h"
#include "helper/log.h"
#include "helper/renderer_context_null.h"
#include "helper/resolution_preset.h"
#include "helper/shared_memory_context.h"
#include "platform/shared_memory.h"
#include "testing/fixtures/held_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

namespace corvanta::helper_testing {
namespace {

using helper::log_reference_sink;
using helper::log_sink_interface;

// Each case builds its own stream and sink set, so one record's output never mixes with another's.
// Severities 0 to 4 get their own words, and any value past them, such as 5 or 1000, is expected
// to give the same word "unknow", spelled exactly as written here.
TEST(helper_logger, formats_each_severity_word)
{
    const std::vector<std::pair<helper::log_severity, std::string>> cases{
        {0, "verbose"}, {1, "debug"}, {2, "info"}, {3, "warning"}, {4, "error"}, {5, "unknow"}, {1000, "unknow"}};
    for (const auto& [severity, word] : cases) {
        std::ostringstream out;
        // The first argument is the minimum severity: 0 lets every record through, and the next
        // test uses 2. The pattern places tag, severity word and message in that order, and the
        // expected strings mirror it.
        log_sink_interface sinks(0, "[{tag}] [{severity}] {message}\n");
        // The sink holds a reference to `out`, so the stream must outlive `sinks`. `out` is
        // declared first, so it is destroyed last.
        sinks.add_sink(std::make_unique<log_sink_interface::log_sink_model<log_reference_sink<std::ostream>>>(
            log_reference_sink<std::ostream>(out)));
        // A record is given as severity, tag and message, in that order.
        sinks.log({severity, "CorvantaHelper", "Application Started"});
        EXPECT_EQ(out.str(), "[CorvantaHelper] [" + word + "] Application Started\n");
    }
}

TEST(helper_logger, records_below_the_minimum_severity_are_dropped)
{
    std::ostringstream out;
    log_sink_interface sinks(2, "[{tag}] [{severity}] {message}\n");
    sinks.add_sink(std::make_unique<log_sink_interface::log_sink_model<log_reference_sink<std::ostream>>>(
        log_reference_sink<std::ostream>(out)));
    // With a minimum of 2, the records at 1 and at -1 are both dropped. -1 checks that a value
    // below every named severity is dropped rather than treated as a large one.
    sinks.log({1, "CorvantaHelper", "debug detail"});
    sinks.log({-1, "CorvantaHelper", "below everything"});
    sinks.log({2, "CorvantaHelper", "kept"});
    EXPECT_EQ(out.str(), "[CorvantaHelper] [info] kept\n");
}

// 8 threads each log 400 lines, so exactly 3200 lines are expected. Two records mixed together
// would change the line count or break a line's match with the regex.
TEST(helper_logger, lines_from_several_threads_never_interleave)
{
    std::ostringstream out;
    log_sink_interface sinks(0, "[{tag}] [{severity}] {message}\n");
    sinks.add_sink(std::make_unique<log_sink_interface::log_sink_model<log_reference_sink<std::ostream>>>(
        log_reference_sink<std::ostream>(out)));
    constexpr int threads = 8;
    constexpr int lines_each = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // `sinks` is captured by reference and `t` by value. All writers are joined before `out`
        // is read, so the stream is never read while a thread still writes.
        writers.emplace_back([&sinks, t] {
            for (int i = 0; i < lines_each; ++i) {
                sinks.log({3, "CorvantaHelper", "Frame " + std::to_string(t) + "/" + std::to_string(i) + " skipped"});
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * lines_each));
    // regex_match must match the whole line, so a stray fragment at either end of a line fails it.
    const std::regex shape(R"(\[CorvantaHelper\] \[warning\] Frame \d+/\d+ skipped)");
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
    }
}

TEST(helper_settings, video_format_comes_from_the_ini_file_or_defaults_to_h264)
{
    temp_folder scratch;
    // A missing file and an empty file both give the default "h264". Section and key match
    // whatever their letter case. A key in another section is ignored. A key that is present with
    // an empty value gives "" rather than the default.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "h264"},
        {"", "h264"},
        {"[CORVANTA_HELPER]\nVIDEO_FORMAT = mp4\n", "mp4"},
        {"[corvanta_helper]\nother = 1\n", "h264"},
        {"[another]\nvideo_format = mp4\n", "h264"},
        {"[corvanta_helper]\nvideo_format =\n", ""},
    };
    // A helper installed under a folder named outside ASCII reads its file too.
    const auto named_outside_ascii = scratch.path() / std::filesystem::path(u8"Jos\u00E9 \u30B2\u30FC\u30E0");
    // The same cases run in a plain folder and in one whose name is outside ASCII.
    for (const auto& folder : {scratch.path(), named_outside_ascii}) {
        std::filesystem::create_directories(folder);
        const auto path = folder / helper::settings_file_name;
        for (const auto& [contents, expected] : cases) {
            // The file is removed before each case, so the previous case's file cannot leak into
            // the "no file" case. Removing a file that does not exist is not an error here.
            std::filesystem::remove(path);
            if (contents) {
                // Binary mode writes the text byte for byte, with "\n" line ends on every
                // platform.
                std::ofstream(path, std::ios::binary) << *contents;
            }
            EXPECT_EQ(helper::read_video_format(path), expected) << contents.value_or("(no file)");
        }
    }
}

TEST(helper_settings, resolution_presets)
{
    using helper::resolution_preset;
    const std::vector<std::tuple<std::string, resolution_preset, std::uint32_t, std::uint32_t>> presets{
        {"480p", resolution_preset::p480, 640, 480},
        {"720p", resolution_preset::p720, 1280, 720},
        {"1080p", resolution_preset::p1080, 1920, 1080},
    };
    for (const auto& [word, preset, width, height] : presets) {
        const auto parsed = helper::parse_resolution(word);
        ASSERT_TRUE(parsed) << word;
        EXPECT_EQ(parsed.value(), preset);
        EXPECT_EQ(helper::resolution_width(preset), width);
        EXPECT_EQ(helper::resolution_height(preset), height);
    }
    // Parsing is exact: a different letter case, a height not in the list, an empty word and a
    // trailing space are all refused with not_supported.
    for (const std::string word : {"1080P", "360p", "", "1080p "}) {
        const auto parsed = helper::parse_resolution(word);
        ASSERT_FALSE(parsed) << word;
        EXPECT_EQ(parsed.error(), std::make_error_code(std::errc::not_supported));
    }
    // A value that is none of the three presets gives 0 for both width and height.
    EXPECT_EQ(helper::resolution_width(static_cast<resolution_preset>(3)), 0u);
    EXPECT_EQ(helper::resolution_height(static_cast<resolution_preset>(3)), 0u);
}

// Each test creates the block exclusively under a fresh GUID name and writes into it the way the
// publishing side would. A client then opens the block by that same name.
class helper_block_texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::shared_memory_status status;
        mapping = platform::shared_memory_mapping::create_exclusive(name, sizeof(shared_mem::helper_shared_block), status);
        // An ASSERT that fails in SetUp ends the test before its body runs, so `block` is never
        // used while null.
        ASSERT_TRUE(mapping);
        view = platform::shared_memory_view::map(mapping, sizeof(shared_mem::helper_shared_block), status);
        ASSERT_TRUE(view);
        // `block` points into the view's memory and stays valid only while `view` lives.
        block = static_cast<shared_mem::helper_shared_block*>(view.data());
    }

    std::string name = "corvanta_shared_mem_" + make_guid_string(false);
    platform::shared_memory_mapping mapping;
    platform::shared_memory_view view;
    shared_mem::helper_shared_block* block = nullptr;
};

TEST_F(helper_block_texts, key_texts_stay_within_their_fields)
{
    helper::shared_memory_context client(name);
    ASSERT_TRUE(client.is_ready());

    shared_mem::store_release(block->key_count, 200);
    // The block claims 200 keys, yet the client reports at most 64.
    EXPECT_EQ(client.key_count(), 64) << "never more slots than the block has";
    shared_mem::store_release(block->key_count, 2);
    // The slot is filled to its end with no terminating NUL, so the reader must stop at the
    // field's size. That is why 256 'A's come back.
    std::memset(block->key_names[0], 'A', sizeof(block->key_names[0])); // no NUL in the slot
    std::strcpy(block->key_names[1], "Space");
    // Slot 2 holds text, but the count is 2, so only slots 0 and 1 are read. Slot 2 and the far
    // index 1000 both give "".
    std::strcpy(block->key_names[2], "beyond the count");
    EXPECT_EQ(client.key_name(0), std::string(256, 'A'));
    EXPECT_EQ(client.key_name(1), "Space");
    EXPECT_EQ(client.key_name(2), "");
    EXPECT_EQ(client.key_name(1000), "");
}

TEST_F(helper_block_texts, the_crash_folder_is_read_only_when_the_library_terminated_it)
{
    helper::shared_memory_context client(name);
    ASSERT_TRUE(client.is_ready());
    EXPECT_EQ(client.crash_folder(), "");

    // 199 characters plus the NUL copied on the next line make 200 bytes, and the text is read
    // back whole.
    const std::string longest(199, 'c');
    std::memcpy(block->crash_folder, longest.c_str(), longest.size() + 1);
    EXPECT_EQ(client.crash_folder(), longest);

    // Once every byte of the field is 'c', there is no terminator left, and the client returns ""
    // instead of a path.
    std::memset(block->crash_folder, 'c', sizeof(block->crash_folder));
    EXPECT_EQ(client.crash_folder(), "") << "a field without its NUL is no path";
}

TEST(helper_block_client, a_missing_block_is_not_ready)
{
    // Nothing was created under this fresh name, so the client has no block. Every getter then
    // falls back to empty, null or 0.
    helper::shared_memory_context client("corvanta_shared_mem_" + make_guid_string(false));
    EXPECT_FALSE(client.is_ready());
    EXPECT_EQ(client.block(), nullptr);
    EXPECT_EQ(client.crash_folder(), "");
    EXPECT_EQ(client.key_count(), 0);
}

TEST(helper_null_renderer, savers_write_one_line_files_and_report_failures)
{
    temp_folder scratch;
    helper::renderer_context_null renderer;
    const std::wstring folder = utf8_to_wide(scratch.path().string());
    // The savers return an error code, so false means success. Each one writes a file holding only
    // "\r\n".
    EXPECT_FALSE(renderer.save_subtitle(folder));
    EXPECT_FALSE(renderer.save_video(folder));
    EXPECT_EQ(read_file(scratch.path() / "CrashVideo.vtt"), "\r\n");
    EXPECT_EQ(read_file(scratch.path() / "CrashVideo.h264"), "\r\n");

    // This subfolder is never created, so both savers report no_such_file_or_directory. An empty
    // folder gives invalid_argument instead.
    const std::wstring missing = folder + L"/not_there";
    EXPECT_EQ(renderer.save_video(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(renderer.save_subtitle(missing), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(renderer.save_video(L""), std::make_error_code(std::errc::invalid_argument));
}

TEST(helper_null_renderer, update_needs_the_block_and_initialize_checks_nothing)
{
    helper::renderer_context_null renderer;
    EXPECT_FALSE(renderer.is_running());
    // update returns an error before initialize has run. initialize then accepts a null block and
    // zero sizes, sets the running state, and stop clears it.
    EXPECT_TRUE(renderer.update(0)) << "no block: an error, never a write through an empty view";
    EXPECT_FALSE(renderer.initialize(nullptr, 0, 0, 0, false, ""));
    EXPECT_TRUE(renderer.is_running());
    renderer.stop();
    EXPECT_FALSE(renderer.is_running());
}

// A finished crash video must not be lost to a rename: a name taken by a folder stands for any rename the
// system keeps refusing.
TEST(helper_file_in_progress, a_complete_file_that_cannot_take_its_name_is_kept_as_partial)
{
    temp_folder scratch;
    const auto target = scratch.path() / "CrashVideo.h264";
    // A folder that is not empty takes the target's name, so the final rename keeps failing.
    std::filesystem::create_directories(target / "taken");
    {
        helper::file_in_progress file(target);
        ASSERT_TRUE(file.is_open());
        file.stream() << "whole video";
        // commit reports the failed rename, yet is_whole shows the content is complete. The bytes
        // stay under the ".partial" name once `file` is destroyed at the closing brace.
        EXPECT_TRUE(file.commit());
        EXPECT_TRUE(file.is_whole());
    }
    EXPECT_EQ(testing::read_bytes(scratch.path() / "CrashVideo.h264.partial"), "whole video");
}

#if defined(_WIN32)
// A scanner opening the new file, or a viewer holding the old one, for a moment.
TEST(helper_file_in_progress, a_rename_refused_while_another_program_holds_a_file_succeeds_once_it_lets_go)
{
    temp_folder scratch;
    const auto target = scratch.path() / "CrashVideo.vtt";
    // First the final name is held, as by a viewer; then the ".partial" file is held, as by a
    // scanner.
    for (const auto& held_path : {target, std::filesystem::path(target.wstring() + L".partial")}) {
        SCOPED_TRACE(held_path.filename().string());
        testing::held_file held(held_path);
        ASSERT_TRUE(held.is_open());
        helper::file_in_progress file(target);
        ASSERT_TRUE(file.is_open());
        file.stream() << "WEBVTT";
        held.release_after(std::chrono::milliseconds(100));
        // The hold ends after 100 ms. commit must keep trying for at least that long, because it
        // is expected to succeed and leave the text under the final name.
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(testing::read_bytes(target), "WEBVTT");
    }
}
#endif

} // namespace
} // namespace corvanta::helper_testing
