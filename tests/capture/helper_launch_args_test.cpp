/*
 * Tests that helper_launch_args turns a helper_launch_params into the helper's quoted command
 * line, its argument list and its renderer word, and that validate() accepts only values the
 * helper can run with. Each test starts from params(), which points at a one-byte file in a fresh
 * temporary folder whose name has a space in it, so the path exists and quoting is exercised. A
 * test changes one field at a time and builds new args from the copy, so a failure names exactly
 * one cause.
 */
#include "capture/helper_monitor.h"
#include "capture/recording_limits.h"
#include "core/utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvanta::shared_mem {
namespace {

namespace fs = std::filesystem;

// Has the shape of a name the manager generates, a fixed prefix plus 32 hex digits, and is passed
// through unchanged as the -n value.
const std::string block_name = "corvanta_shared_mem_0123456789abcdef0123456789abcdef";

class helper_launch_args_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A space in the path: the command line must keep it inside the quotes.
        folder = fs::temp_directory_path() / ("corvanta launch " + make_guid_string(false));
        fs::create_directories(folder);
        helper = (folder / "corvanta_helper.exe").string();
        // The content is irrelevant: validate() only asks whether the path exists, as the folder
        // case at the end shows.
        std::ofstream(helper) << "x";
    }
    void TearDown() override { fs::remove_all(folder); }

    helper_launch_params params() const
    {
        // Gives process id 4242, fps 5, kps 10 and length 10 as the expected command line reads
        // them, the fixed block name and graphics byte 0, which selects dx11.
        return {helper, 4242, 10, 5, 10, block_name, 0};
    }

    fs::path folder;
    std::string helper;
};

TEST_F(helper_launch_args_test, command_line_is_the_quoted_path_and_six_options)
{
    const helper_launch_args args(params());
    // The options always come in the order -p -f -k -l -n -r, after the program path in double
    // quotes.
    EXPECT_EQ(args.command_line(),
              "\"" + helper + "\" -p 4242 -f 5 -k 10 -l 10 -n " + block_name + " -r dx11");
    const std::vector<std::string> expected{"-p", "4242", "-f", "5", "-k", "10", "-l", "10",
                                            "-n", block_name, "-r", "dx11"};
    // arguments() holds the same options without the program, one element per token, so the block
    // name is a single element.
    EXPECT_EQ(args.arguments(), expected);
}

TEST_F(helper_launch_args_test, renderer_word_follows_the_graphics_byte)
{
    // 0 gives dx11 and 1 gives dx12; every other byte, up to 255, falls back to null.
    const std::pair<std::uint8_t, const char*> cases[] = {{0, "dx11"}, {1, "dx12"}, {2, "null"}, {255, "null"}};
    for (const auto& [api, word] : cases) {
        auto p = params();
        p.graphics_api = api;
        const helper_launch_args args(p);
        EXPECT_EQ(args.renderer, word);
        // The renderer is always the last option, so its word ends the command line.
        EXPECT_TRUE(args.command_line().ends_with(std::string(" -r ") + word));
    }
}

TEST_F(helper_launch_args_test, validation_refuses_what_the_helper_cannot_run_with)
{
    // The unchanged parameters pass, so each refusal below comes only from its own change.
    EXPECT_TRUE(helper_launch_args(params()).validate());

    struct refused_case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(helper_launch_params&);
    };
    // Zero, empty and missing values are refused, and so are values above recording_limits even
    // when the field's type can hold them, such as 65535 fps or 32767 seconds.
    const refused_case cases[] = {
        {"fps 0", [](helper_launch_params& p) { p.fps = 0; }},
        {"kps 0", [](helper_launch_params& p) { p.kps = 0; }},
        {"length 0", [](helper_launch_params& p) { p.total_seconds = 0; }},
        {"empty path", [](helper_launch_params& p) { p.helper_path.clear(); }},
        {"empty block name", [](helper_launch_params& p) { p.block_name.clear(); }},
        {"missing executable", [](helper_launch_params& p) { p.helper_path += ".missing"; }},
        {"missing folder", [](helper_launch_params& p) { p.helper_path = "/nonexistent/dir/helper"; }},
        {"pid 0", [](helper_launch_params& p) { p.game_process_id = 0; }},
        {"pid beyond 32 bits", [](helper_launch_params& p) { p.game_process_id = 0x1'0000'0000; }},
        {"fps beyond the limit", [](helper_launch_params& p) { p.fps = recording_limits::max_fps + 1; }},
        {"kps beyond the limit", [](helper_launch_params& p) { p.kps = recording_limits::max_kps + 1; }},
        {"length beyond the limit",
         [](helper_launch_params& p) { p.total_seconds = recording_limits::max_total_seconds + 1; }},
        {"fps 65535 (the backend's largest)", [](helper_launch_params& p) { p.fps = 65535; }},
        {"kps 65535", [](helper_launch_params& p) { p.kps = 65535; }},
        {"length 32767", [](helper_launch_params& p) { p.total_seconds = 32767; }},
        {"a ring beyond the limit", [](helper_launch_params& p) {
             p.fps = recording_limits::max_fps;
             // With fps at its maximum, one second more than max_ring_frames / max_fps pushes fps
             // × seconds past max_ring_frames.
             p.total_seconds = recording_limits::max_ring_frames / recording_limits::max_fps + 1;
         }},
    };
    for (const auto& c : cases) {
        auto p = params();
        c.change(p);
        // The streamed name tells which case failed to be refused.
        EXPECT_FALSE(helper_launch_args(p).validate()) << c.what;
    }

    // The upper limits are inclusive: the largest 32-bit process id, fps and kps at their limits,
    // and as many seconds as the ring holds at the top fps.
    auto largest = params();
    largest.game_process_id = 0xFFFF'FFFF;
    largest.fps = recording_limits::max_fps;
    largest.kps = recording_limits::max_kps;
    largest.total_seconds = recording_limits::max_ring_frames / recording_limits::max_fps;
    EXPECT_TRUE(helper_launch_args(largest).validate());
    auto longest = largest;
    // The other corner of the ring limit: the longest recording, with fps lowered so that fps ×
    // seconds still fits.
    longest.fps = recording_limits::max_ring_frames / recording_limits::max_total_seconds;
    longest.total_seconds = recording_limits::max_total_seconds;
    EXPECT_TRUE(helper_launch_args(longest).validate());

    auto folder_path = params();
    folder_path.helper_path = folder.string();
    // A folder passes validation; starting it is what fails later, at launch.
    EXPECT_TRUE(helper_launch_args(folder_path).validate()) << "anything that exists passes";
}

} // namespace
} // namespace corvanta::shared_mem
