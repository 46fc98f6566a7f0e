// Key times in the crash subtitles, measured on the real helper: the bench holds a key for 1.2 s by its
// own steady clock (the baseline, in the same run) and reads back how long the "CrashVideo.vtt" cue of
// that key lasts, with the key rate below, equal to and above the frame rate.
//   bench_key_timing [helper program]
#include "capture/helper_shared_block.h"
#include "helper_process.h"
#include "renderer_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace corvanta;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The helper's frame rate and key sample rate, passed to it as -f and -k.
struct rates {
    std::uint16_t fps, kps;
};

// Turns a cue time "hh:mm:ss.mmm" into milliseconds, e.g. "00:01:02.345" gives
// ((0*60+1)*60+2)*1000+345 = 62345; a field that fails to parse stays 0.
std::int64_t milliseconds(const std::string& time)
{
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(time.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((std::int64_t{h} * 60 + m) * 60 + s) * 1000 + ms;
}

// The length of the cue naming "Jump", or -1 when there is none.
std::int64_t jump_cue_ms(const fs::path& subtitles)
{
    // Read in binary so the CRLF line ends stay in the text for the pattern below.
    std::ifstream in(subtitles, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Matches the first cue whose text line is exactly "Jump, "; groups 1 and 2 are its start and
    // end.
    const std::regex cue(R"((\d\d:\d\d:\d\d\.\d\d\d) --> (\d\d:\d\d:\d\d\.\d\d\d)\r\nJump, \r\n)");
    std::smatch found;
    if (!std::regex_search(text, found, cue)) {
        return -1;
    }
    return milliseconds(found[2]) - milliseconds(found[1]);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : CORVANTA_HELPER_PATH;
    // One folder per process id, used as the helper's HOME and as the parent of each crash folder.
    const fs::path scratch = fs::temp_directory_path() / ("corvanta_key_timing_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // The game's shared texture; its handle goes into each run's block, so the helper has a frame
    // to record.
    renderer_testing::shared_texture_11 game(0, 640, 480);
    game.write(renderer_testing::bands(640, 480, {{40, 90, 160}}));

    std::printf("%4s %4s %9s %8s %10s\n", "fps", "kps", "held ms", "cue ms", "cue/held");
    int failures = 0;
    // Key rate below, equal to and above the frame rate, each with a fresh block and a fresh
    // helper.
    for (const rates r : {rates{10, 5}, rates{10, 10}, rates{5, 20}}) {
        renderer_testing::test_block shared;
        auto& block = shared.block();
        shared_mem::store_release(block.gpu_device_id, renderer_testing::adapter_0_device_id);
        shared_mem::store_release(block.texture_handle, game.handle());
        std::strcpy(block.key_names[0], "Jump");
        shared_mem::store_release(block.key_count, std::uint8_t{1});
        const pid_t helper = bench::spawn_helper({program, "-p", std::to_string(::getpid()), "-f", std::to_string(r.fps),
                                                  "-k", std::to_string(r.kps), "-l", "10", "-n", shared.name(), "-r",
                                                  "dx11", "--video-resolution", "480p"},
                                                 scratch);
        // Waits until the key ring index reaches twice the key rate, so the helper is already
        // sampling keys before the press.
        while (shared_mem::load_acquire(block.key_ring_index) < 2 * r.kps) {
            std::this_thread::sleep_for(10ms);
        }
        const auto pressed = clock_type::now();
        // Bit 0 is key 0, named "Jump" above; held for 1.2 s by this process's clock.
        shared_mem::store_release(block.key_state, std::uint64_t{1});
        std::this_thread::sleep_until(pressed + 1200ms);
        shared_mem::store_release(block.key_state, std::uint64_t{0});
        const auto released = clock_type::now();
        // Leaves the helper a second to sample the release before the crash is signalled.
        std::this_thread::sleep_for(1s);

        const fs::path folder = scratch / ("crash_" + std::to_string(r.fps) + "_" + std::to_string(r.kps));
        const std::string text = folder.string();
        // The path, with its terminator, is written before the release stores below, which publish
        // it to the helper.
        std::memcpy(block.crash_folder, text.c_str(), text.size() + 1);
        shared_mem::store_release(block.store_crash_video, 1);
        shared_mem::store_release(block.crash_signalled, 1);
        int status = 0;
        // Waiting for the helper to exit means the crash files are written before they are read.
        waitpid(helper, &status, 0);
        const double held = std::chrono::duration<double, std::milli>(released - pressed).count();
        const std::int64_t cue = jump_cue_ms(folder / "CrashVideo.vtt");
        if (cue < 0) {
            std::printf("%4u %4u no cue for the key\n", r.fps, r.kps);
            ++failures;
            continue;
        }
        // A ratio of 1.00 means the cue lasts exactly as long as the key was held.
        std::printf("%4u %4u %9.0f %8lld %10.2f\n", r.fps, r.kps, held, static_cast<long long>(cue), cue / held);
    }
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
