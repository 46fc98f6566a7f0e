// The H.264 saver, checked by decoding what it wrote with ffmpeg: frame count, size, picture content
// and order, the failure of single frames, and the refusals that write nothing.
#include "video_fixture.h"

#include "helper/source_encoder.h"
#include "helper/video_encoder.h"
#include "helper/video_saver.h"
#include "helper/yuv_unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>

namespace corvanta::video_testing {
namespace {

// Mean and largest absolute byte difference over one plane.
struct plane_error {
    double mean = 0;
    int max = 0;
};

plane_error compare(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& decoded)
{
    plane_error error;
    if (expected.size() != decoded.size() || expected.empty()) {
        // Planes of different sizes, or empty ones, report 255/255, which fails same_picture's
        // limits whatever the content.
        return {255, 255};
    }
    long long total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int difference = std::abs(int(expected[i]) - int(decoded[i]));
        total += difference;
        error.max = std::max(error.max, difference);
    }
    error.mean = double(total) / double(expected.size());
    return error;
}

// The planes the encoder was given for `frame`, cut to `width` x `height` (the size the decoder shows).
helper::i420_picture unpacked(const helper::cpu_frame& frame, std::uint64_t frame_width, std::uint64_t frame_height,
                              std::uint64_t width, std::uint64_t height)
{
    // The whole frame is converted first and then cropped, since the encoder converts the full
    // frame and the stream shows only its even-sized part. For 33x17 cut to 32x16, 16 luma rows of
    // 32 bytes and 8 chroma rows of 16 bytes are copied, with source rows strided by the full
    // widths.
    helper::i420_picture full(frame_width, frame_height);
    helper::rgb_to_yv12(frame.data(), frame_width, frame_height, full.y.data(), full.u.data(), full.v.data());
    helper::i420_picture cut(width, height);
    for (std::uint64_t row = 0; row < height; ++row) {
        std::copy_n(full.y.begin() + row * frame_width, width, cut.y.begin() + row * width);
    }
    for (std::uint64_t row = 0; row < height / 2; ++row) {
        std::copy_n(full.u.begin() + row * full.chroma_width(), width / 2, cut.u.begin() + row * (width / 2));
        std::copy_n(full.v.begin() + row * full.chroma_width(), width / 2, cut.v.begin() + row * (width / 2));
    }
    return cut;
}

// True when the decoded picture is the frame's unpacked planes up to coding noise: the colour bars and
// the ramp survive (mean errors stay below 2), a picture of shifted bars does not (mean errors above 40).
::testing::AssertionResult same_picture(const helper::i420_picture& expected, const decoded_frame& decoded)
{
    const plane_error errors[3]{compare(expected.y, decoded.y), compare(expected.u, decoded.u),
                                compare(expected.v, decoded.v)};
    // A single plane whose mean is above 3 or with one byte off by more than 32 fails the whole
    // picture; the message reports all three planes.
    for (const auto& error : errors) {
        if (error.mean > 3.0 || error.max > 32) {
            return ::testing::AssertionFailure() << "Y/U/V mean error " << errors[0].mean << "/" << errors[1].mean << "/"
                                                 << errors[2].mean << ", max " << errors[0].max << "/"
                                                 << errors[1].max << "/" << errors[2].max;
        }
    }
    return ::testing::AssertionSuccess();
}

// The frames as a save reads them: one copy at a time, by position.
helper::frame_source in_memory(helper::frame_list frames)
{
    // The list is held by a shared pointer, so every copy of the reading function shares it and it
    // stays alive after in_memory returns; each read returns the frame at that position.
    auto held = std::make_shared<const helper::frame_list>(std::move(frames));
    return {held->size(), [held](std::size_t position) { return (*held)[position]; }};
}

TEST(video_saver, frames_decode_in_order_with_their_picture)
{
    temp_folder folder;
    log_capture log;
    constexpr std::uint64_t width = 160, height = 96;
    helper::frame_list frames;
    for (std::uint64_t i = 0; i < 4; ++i) {
        // Shifts of 0, 20, 40 and 60 pixels at width 160 are one bar (160 / 8 = 20) apart, so
        // neighbouring frames differ everywhere above the ramp.
        frames.push_back(colour_bars(width, height, i * 20));
    }

    // Folder, size, 5 fps, the frames and the multithreaded flag, as the "Using multithread :
    // true" log line shows.
    helper::save_video(wide_path(folder), width, height, 5, in_memory(frames), true);

    const auto video = folder.path() / "CrashVideo.h264";
    const stream_facts facts = probe_stream(video);
    EXPECT_EQ(facts.width, width);
    EXPECT_EQ(facts.height, height);
    EXPECT_EQ(facts.frames, frames.size());
    const auto decoded = decode_stream(video, width, height);
    ASSERT_EQ(decoded.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(same_picture(unpacked(frames[i], width, height, width, height), decoded[i])) << "frame " << i;
    }
    EXPECT_FALSE(same_picture(unpacked(frames[1], width, height, width, height), decoded[0]))
        << "the comparison must tell the shifted bars apart";

    // Every frame stands alone: its own parameter sets and an IDR picture.
    const auto types = nal_unit_types(read_file(video));
    EXPECT_EQ(std::count(types.begin(), types.end(), 7), 4) << "sequence parameter sets";
    EXPECT_EQ(std::count(types.begin(), types.end(), 8), 4) << "picture parameter sets";
    EXPECT_EQ(std::count(types.begin(), types.end(), 5), 4) << "IDR slices";

    for (const std::string line : {"[CorvantaHelper] [info] [Save Video] Using multithread : true",
                                   "[CorvantaHelper] [info] [Save Video] Video resolution 160x96",
                                   "[CorvantaHelper] [info] [Save Video] Start encoding",
                                   "[CorvantaHelper] [info] [Save Video] Successfully encode rames, total frames: 4"}) {
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
    }
    // The saving time varies between runs, so only the line's prefix is searched.
    EXPECT_NE(log.text().find("[Save Video] Saving video time : "), std::string::npos);
}

TEST(video_saver, a_preset_size_survives_the_round_trip)
{
    temp_folder folder;
    constexpr std::uint64_t width = 640, height = 480;
    // A shift of 300 at width 640 moves the bars by 300 pixels.
    const helper::frame_list frames{colour_bars(width, height, 0), colour_bars(width, height, 300)};

    helper::save_video(wide_path(folder), width, height, 5, in_memory(frames), false);

    const auto decoded = decode_stream(folder.path() / "CrashVideo.h264", width, height);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(same_picture(unpacked(frames[0], width, height, width, height), decoded[0]));
    EXPECT_TRUE(same_picture(unpacked(frames[1], width, height, width, height), decoded[1]));
}

TEST(video_saver, odd_sizes_encode_without_their_last_column_and_row)
{
    temp_folder folder;
    // Both sizes are odd in width and height; the stream is expected to be one pixel smaller in
    // each.
    for (const auto& [width, height] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{33, 17}, {161, 97}}) {
        const helper::frame_list frames{colour_bars(width, height, 3), colour_bars(width, height, 9)};
        helper::save_video(wide_path(folder), width, height, 5, in_memory(frames), true);

        const auto video = folder.path() / "CrashVideo.h264";
        const stream_facts facts = probe_stream(video);
        // ASSERT stops here, so the decode below is only sliced with a size the probe confirmed.
        ASSERT_EQ(facts.width, width - 1);
        ASSERT_EQ(facts.height, height - 1);
        const auto decoded = decode_stream(video, width - 1, height - 1);
        ASSERT_EQ(decoded.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // Conversion uses the full odd size, and the comparison uses the even part the stream
            // carries.
            EXPECT_TRUE(same_picture(unpacked(frames[i], width, height, width - 1, height - 1), decoded[i]))
                << width << "x" << height << " frame " << i;
        }
    }
}

TEST(video_saver, multithreaded_and_single_threaded_saves_write_the_same_bytes)
{
    temp_folder threaded, single;
    constexpr std::uint64_t width = 128, height = 64;
    helper::frame_list frames;
    for (std::uint64_t i = 0; i < 12; ++i) {
        frames.push_back(colour_bars(width, height, i * 7));
    }
    helper::save_video(wide_path(threaded), width, height, 5, in_memory(frames), true);
    // The same frames are saved once threaded and once on one thread, into separate folders.
    helper::save_video(wide_path(single), width, height, 5, in_memory(frames), false);
    const auto bytes = read_file(threaded.path() / "CrashVideo.h264");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, read_file(single.path() / "CrashVideo.h264"));

    // However many encoders share the frames, each frame gets the same bytes at its own position.
    const auto alone = helper::encode_source(in_memory(frames), width, height, 5, 0).frames;
    for (const std::size_t encoders : {1, 3, 8}) {
        EXPECT_EQ(helper::encode_source(in_memory(frames), width, height, 5, encoders).frames, alone) << encoders;
    }
}

TEST(video_saver, encoders_are_added_only_as_far_as_the_memory_budget_allows)
{
    // hardware_concurrency may return 0, so at least one processor is assumed.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    // A quarter of the frames, less the helper's own six, in nines.
    EXPECT_EQ(helper::save_encoder_count(50, true), 0u) << "the default 5 fps x 10 s: the reading thread encodes";
    EXPECT_EQ(helper::save_encoder_count(60, true), 1u);
    // 300 frames: 75 less 6 is 69, which gives 7 nines, limited to the processor count; 60 frames:
    // 15 less 6 is 9, which gives 1; 50 frames: 12 less 6 is 6, which gives none.
    EXPECT_EQ(helper::save_encoder_count(300, true), std::min<std::size_t>(7, processors));
    EXPECT_EQ(helper::save_encoder_count(300, false), 0u);
    EXPECT_EQ(helper::save_encoder_count(100000, true), processors);
}

TEST(video_saver, a_frame_that_cannot_be_encoded_leaves_its_slot_to_the_frame_before)
{
    constexpr std::uint64_t width = 96, height = 64;
    for (const bool multithreaded : {true, false}) {
        temp_folder folder;
        log_capture log;
        // The middle frame is short of pixels: the unpacking must never read past it.
        helper::cpu_frame short_frame = colour_bars(width, height, 10);
        // One pixel short of width * height.
        short_frame.resize(short_frame.size() - 1);
        const helper::frame_list frames{colour_bars(width, height, 0), short_frame, colour_bars(width, height, 40)};

        helper::save_video(wide_path(folder), width, height, 5, in_memory(frames), multithreaded);

        // The short frame is logged by its position, 1, and still counts toward the total of 3.
        EXPECT_TRUE(log.contains("[CorvantaHelper] [warning] [Save Video] encode failed, skipping frame: 1"));
        EXPECT_TRUE(log.contains("[CorvantaHelper] [info] [Save Video] Successfully encode rames, total frames: 3"));
        const auto decoded = decode_stream(folder.path() / "CrashVideo.h264", width, height);
        ASSERT_EQ(decoded.size(), 3u);
        EXPECT_TRUE(same_picture(unpacked(frames[0], width, height, width, height), decoded[0]));
        // Slot 1 repeats frame 0, the frame before the one that failed.
        EXPECT_TRUE(same_picture(unpacked(frames[0], width, height, width, height), decoded[1]));
        EXPECT_TRUE(same_picture(unpacked(frames[2], width, height, width, height), decoded[2]));
    }
}

TEST(video_saver, frames_too_small_for_the_encoder_give_no_bytes)
{
    log_capture log;
    // Arguments are the frame, its size, fps and the frame index that the warning logs; every
    // pixel is the same value. 8x2 yields no bytes, while 16x16 does.
    EXPECT_TRUE(helper::encode_frame(helper::cpu_frame(8 * 2, 0x8410), 8, 2, 5, 6).empty());
    EXPECT_TRUE(log.contains("[CorvantaHelper] [warning] [Save Video] encode failed, skipping frame: 6"));
    EXPECT_FALSE(helper::encode_frame(helper::cpu_frame(16 * 16, 0x8410), 16, 16, 5, 0).empty());
}

TEST(video_saver, an_empty_frame_list_gives_an_empty_file)
{
    temp_folder folder;
    log_capture log;
    // With no frames the file is still created, but empty; compare
    // no_frame_to_read_writes_no_file, where every read fails.
    helper::save_video(wide_path(folder), 640, 480, 5, in_memory({}), true);
    const auto video = folder.path() / "CrashVideo.h264";
    ASSERT_TRUE(std::filesystem::exists(video));
    EXPECT_EQ(std::filesystem::file_size(video), 0u);
    EXPECT_TRUE(log.contains("[CorvantaHelper] [info] [Save Video] Successfully encode rames, total frames: 0"));
}

TEST(video_saver, an_existing_video_is_replaced)
{
    temp_folder folder;
    const auto video = folder.path() / "CrashVideo.h264";
    {
        std::ofstream old(video, std::ios::binary);
        // 100000 bytes of old content; the new stream starting with a sequence parameter set shows
        // none of it is left in front.
        old << std::string(100000, 'x');
    }
    helper::save_video(wide_path(folder), 64, 32, 5, in_memory({colour_bars(64, 32)}), false);
    const auto bytes = read_file(video);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(nal_unit_types(bytes).front(), 7) << "the file starts with the new stream";
    EXPECT_EQ(probe_stream(video).frames, 1u);
}

TEST(video_saver, a_failed_write_is_not_reported_as_saved)
{
    temp_folder folder;
    log_capture log;
    // A full disk: every write to the video fails.
    std::filesystem::create_symlink("/dev/full", folder.path() / "CrashVideo.h264.partial");
    const auto outcome = helper::save_video(wide_path(folder), 64, 32, 5, in_memory({colour_bars(64, 32)}), false);
    EXPECT_EQ(outcome.error, std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(outcome.written, 0u);
    EXPECT_TRUE(log.contains("[CorvantaHelper] [error] [Save Video] Failed to write video file.")) << log.text();
    EXPECT_EQ(log.text().find("Successfully"), std::string::npos);
    // After a failed write nothing is renamed to the video name.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashVideo.h264"));
}

TEST(video_saver, refusals_write_nothing_and_say_why)
{
    temp_folder folder;
    const helper::frame_list frames{colour_bars(64, 32)};
    const auto invalid = std::make_error_code(std::errc::invalid_argument);
    struct refusal {
        std::wstring folder;
        std::uint64_t width, height, fps;
        std::string line;
        std::error_code error;
    };
    // FPS of 0, zero width, zero height and an empty folder are refused as invalid arguments; a
    // folder that does not exist fails when the file is created instead.
    const std::vector<refusal> cases{
        {wide_path(folder), 64, 32, 0, "[CorvantaHelper] [error] [Save Video] Invalid FPS (0), cannot continue...",
         invalid},
        {wide_path(folder), 0, 32, 5,
         "[CorvantaHelper] [error] [Save Video] Invalid video dimension(0, 32), cannot continue...", invalid},
        {wide_path(folder), 64, 0, 5,
         "[CorvantaHelper] [error] [Save Video] Invalid video dimension(64, 0), cannot continue...", invalid},
        {L"", 64, 32, 5, "[CorvantaHelper] [error] [Save Video] Invalid target directory, cannot continue...",
         invalid},
        {wide_path(folder) + L"/missing", 64, 32, 5,
         "[CorvantaHelper] [error] [Save Video] Failed to create video file, skipping video creation.",
         std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, since only one may live at a time.
        log_capture log;
        const auto outcome = helper::save_video(c.folder, c.width, c.height, c.fps, in_memory(frames), true);
        EXPECT_EQ(outcome.error, c.error) << c.line;
        EXPECT_TRUE(log.contains(c.line)) << c.line << "\n" << log.text();
        // No "Start encoding" line shows that each refusal comes before any encoding.
        EXPECT_EQ(log.text().find("Start encoding"), std::string::npos) << c.line;
    }
    // No case leaves any file, .partial included.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(video_saver, when_frames_run_out_mid_save_the_newest_are_kept_and_fill_the_video)
{
    constexpr std::uint64_t width = 64, height = 32;
    helper::frame_list frames;
    for (std::uint64_t i = 0; i < 9; ++i) {
        frames.push_back(colour_bars(width, height, i * 8));
    }
    for (const bool multithreaded : {true, false}) {
        temp_folder folder;
        // Memory runs out after four frames were read: every later read gives nothing.
        std::vector<std::size_t> asked;
        const helper::frame_source source{frames.size(), [&](std::size_t position) {
                                              asked.push_back(position);
                                              // The first four reads succeed, whatever their
                                              // positions; every later one returns an empty frame.
                                              return asked.size() <= 4 ? frames[position] : helper::cpu_frame{};
                                          }};
        const auto outcome = helper::save_video(wide_path(folder), width, height, 5, source, multithreaded);
        EXPECT_FALSE(outcome.error);
        // Nine frames with four read: five unreadable, yet all nine slots are written.
        EXPECT_EQ(outcome.unreadable, 5u);
        EXPECT_EQ(outcome.written, 9u);
        // Reads go newest first, so positions 8 to 5 succeed and 4 to 0 are empty.
        EXPECT_EQ(asked, (std::vector<std::size_t>{8, 7, 6, 5, 4, 3, 2, 1, 0})) << "each frame read once, newest first";
        // The video keeps its length: the oldest frame kept fills the slots of those left out.
        const auto decoded = decode_stream(folder.path() / "CrashVideo.h264", width, height);
        ASSERT_EQ(decoded.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            // Slots 0 to 4 show frame 5, the oldest frame kept; e.g. slot 2 shows frame 5 and slot
            // 7 shows frame 7.
            const std::size_t shown = std::max<std::size_t>(i, 5);
            EXPECT_TRUE(same_picture(unpacked(frames[shown], width, height, width, height), decoded[i]))
                << "slot " << i << " shows frame " << shown;
        }
    }
}

TEST(video_saver, a_frame_that_fills_several_slots_is_read_once_and_written_for_each)
{
    constexpr std::uint64_t width = 64, height = 32;
    const helper::frame_list frames{colour_bars(width, height, 0), colour_bars(width, height, 8),
                                    colour_bars(width, height, 16)};
    temp_folder folder;
    log_capture log;
    std::vector<std::size_t> asked;
    const helper::frame_source source{frames.size(),
                                      [&](std::size_t position) {
                                          asked.push_back(position);
                                          return frames[position];
                                      },
                                      {1, 3, 2}};
    const auto outcome = helper::save_video(wide_path(folder), width, height, 5, source, false);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.written, 6u);
    // Each frame is read once, newest first, however many slots it fills.
    EXPECT_EQ(asked, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_TRUE(log.contains("[CorvantaHelper] [info] [Save Video] Successfully encode rames, total frames: 6"));
    EXPECT_TRUE(log.contains("[CorvantaHelper] [info] [Save Video] 3 captured frames fill 6 frame slots"));

    const auto video = folder.path() / "CrashVideo.h264";
    EXPECT_EQ(probe_stream(video).frames, 6u);
    const auto decoded = decode_stream(video, width, height);
    ASSERT_EQ(decoded.size(), 6u);
    const std::size_t shown[] = {0, 1, 1, 1, 2, 2};
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_TRUE(same_picture(unpacked(frames[shown[i]], width, height, width, height), decoded[i])) << i;
    }
}

TEST(video_saver, no_frame_to_read_writes_no_file)
{
    temp_folder folder;
    // Every read of the three frames is empty, so the save reports an error and leaves no file at
    // all.
    const helper::frame_source nothing{3, [](std::size_t) { return helper::cpu_frame{}; }};
    const auto outcome = helper::save_video(wide_path(folder), 64, 32, 5, nothing, true);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.unreadable, 3u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(video_saver_DeathTest, a_save_cut_short_leaves_no_file_under_the_video_name)
{
    temp_folder folder;
    const helper::frame_list frames{colour_bars(64, 32, 0), colour_bars(64, 32, 8), colour_bars(64, 32, 16)};
    // The helper killed while it saves: the process ends in the middle of the frames.
    const helper::frame_source killed{frames.size(), [&](std::size_t position) {
                                          if (position == 0) {
                                              // _Exit ends the process at once, without
                                              // destructors or flushing; since reads go newest
                                              // first, position 0 is read last, after frames 2 and
                                              // 1.
                                              std::_Exit(0);
                                          }
                                          return frames[position];
                                      }};
    // EXPECT_EXIT runs the save in a child process; the checks below run in the parent on the
    // files the child left.
    EXPECT_EXIT(helper::save_video(wide_path(folder), 64, 32, 5, killed, false), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CrashVideo.h264"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "CrashVideo.h264.partial"));
}

} // namespace
} // namespace corvanta::video_testing
