// The crash video against its subtitles on the real helper at 1080p: a game shows red, then green with W
// held, then blue with W and Space held, 8.6 s each, and crashes. The bench reads the frames the video
// holds (ffprobe), the time they cover at the frame rate against the span of the cues, and where the
// first green and the first blue frame fall against the cues that name W and W with Space. The baseline,
// in the same run: the ring's length, which the video should cover, and the bench's own clock.
//   bench_crash_timeline [helper program]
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
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvanta;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr UINT width = 1920;
constexpr UINT height = 1080;
constexpr int fps = 10;
// 25 s at 10 fps gives a ring of 250 frames.
constexpr int seconds = 25;
// Three phases run 25.8 s, 0.8 s more than the ring holds, so only about the last 0.8 s of red
// fits and green should start about 0.8 s into the video.
constexpr auto phase = 8600ms;

// Times are milliseconds from the start of the file; text is the cue's single line.
struct cue {
    std::int64_t start_ms, end_ms;
    std::string text;
};

std::int64_t milliseconds(const std::string& time)
{
    // "00:00:08.600" gives ((0*60+0)*60+8)*1000+600 = 8600; fields sscanf cannot read stay 0.
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(time.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((std::int64_t{h} * 60 + m) * 60 + s) * 1000 + ms;
}

std::vector<cue> read_cues(const fs::path& subtitles)
{
    std::ifstream in(subtitles, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A cue is matched only as two timestamps joined by " --> " and one line of text, all with
    // CRLF endings; anything else is skipped, and a missing file gives no cues.
    const std::regex pattern(R"((\d\d:\d\d:\d\d\.\d\d\d) --> (\d\d:\d\d:\d\d\.\d\d\d)\r\n([^\r]*)\r\n)");
    std::vector<cue> cues;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        cues.push_back({milliseconds((*it)[1]), milliseconds((*it)[2]), (*it)[3]});
    }
    return cues;
}

std::string run_for_output(const std::string& command)
{
    std::string output;
    // Collects the command's whole standard output, or nothing when the pipe cannot be opened;
    // pclose waits for the command to end.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

// The number of frames the helper captured for the video, from its log line "N captured frames fill M
// frame slots"; -1 when the line is missing.
long captured_frames(const fs::path& log)
{
    std::ifstream in(log);
    const std::regex pattern(R"(\[Save Video\] (\d+) captured frames fill)");
    std::smatch found;
    for (std::string line; std::getline(in, line);) {
        // The first matching line wins.
        if (std::regex_search(line, found, pattern)) {
            return std::stol(found[1]);
        }
    }
    return -1;
}

// The luma at the centre of every frame of the stream, decoded by ffmpeg at a small size.
std::vector<int> centre_lumas(const fs::path& video)
{
    // Each frame becomes 16 by 9 grey bytes, 144 per frame; the centre is at row 4, column 8,
    // offset 4*16+8 = 72. A trailing partial frame is dropped and a failed decode yields no
    // frames.
    const std::string bytes = run_for_output("ffmpeg -v error -i '" + video.string() +
                                             "' -vf scale=16:9 -f rawvideo -pix_fmt gray - 2>/dev/null");
    std::vector<int> lumas;
    for (std::size_t frame = 0; frame + 144 <= bytes.size(); frame += 144) {
        lumas.push_back(static_cast<unsigned char>(bytes[frame + 4 * 16 + 8]));
    }
    return lumas;
}

// Which colour a centre luma shows: 0 red, 1 green, 2 blue.
int colour_of(int luma)
{
    const renderer_testing::rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    int best = 0;
    for (int index = 1; index < 3; ++index) {
        // Each reference is the packed colour shifted right by 8 with its low three bits cleared;
        // the luma goes to the nearest reference, and a tie keeps the lower index.
        const auto stored = [&](int i) { return (renderer_testing::packed(colours[i]) >> 8) & 0xF8; };
        if (std::abs(luma - stored(index)) < std::abs(luma - stored(best))) {
            best = index;
        }
    }
    return best;
}

// Lets the loop paint one solid colour through either renderer's shared texture.
struct game_texture {
    virtual ~game_texture() = default;
    virtual void write(const renderer_testing::rgb& colour) = 0;
};

struct game_11 final : game_texture {
    explicit game_11(shared_mem::helper_shared_block& block) : texture(0, width, height)
    {
        shared_mem::store_release(block.texture_handle, texture.handle());
    }
    void write(const renderer_testing::rgb& colour) override { texture.write(renderer_testing::bands(width, height, {colour})); }
    renderer_testing::shared_texture_11 texture;
};

struct game_12 final : game_texture {
    // The Direct3D 12 texture is shared under a name with a random suffix, so the name differs
    // from run to run; publish_texture_name puts the name and the handle in the block.
    game_12(shared_mem::helper_shared_block& block, const std::string& name) : texture(0, width, height, name)
    {
        renderer_testing::publish_texture_name(block, name, texture.handle());
    }
    void write(const renderer_testing::rgb& colour) override { texture.write(renderer_testing::bands(width, height, {colour})); }
    renderer_testing::shared_texture_12 texture;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : CORVANTA_HELPER_PATH;
    const fs::path scratch = fs::temp_directory_path() / ("corvanta_crash_timeline_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    int failures = 0;
    // Each renderer gets its own shared block, game texture, helper and crash folder.
    for (const std::string api : {"dx11", "dx12"}) {
        renderer_testing::test_block shared;
        auto& block = shared.block();
        shared_mem::store_release(block.gpu_device_id, renderer_testing::adapter_0_device_id);
        // Key names are indexed by the bits of key_state set below.
        std::strcpy(block.key_names[0], "W");
        std::strcpy(block.key_names[1], "Space");
        shared_mem::store_release(block.key_count, std::uint8_t{2});
        std::unique_ptr<game_texture> game;
        if (api == "dx11") {
            game = std::make_unique<game_11>(block);
        } else {
            game = std::make_unique<game_12>(block, "crash-timeline-bench-" + std::to_string(std::random_device{}()));
        }
        // Red is written before the helper starts, so its first captured frame is red.
        game->write({255, 0, 0});
        const pid_t helper =
            bench::spawn_helper({program, "-p", std::to_string(::getpid()), "-f", std::to_string(fps), "-k",
                                 std::to_string(fps), "-l", std::to_string(seconds), "-n", shared.name(), "-r", api},
                                scratch);
        // The phases are timed from the first frame the helper holds, not from the spawn.
        while (shared_mem::load_acquire(block.frames_held) < 1) {
            std::this_thread::sleep_for(10ms);
        }
        const auto started = clock_type::now();
        std::this_thread::sleep_until(started + phase);
        game->write({0, 255, 0});
        // 1 sets bit 0 and 3 sets bits 0 and 1; the checks below expect these as the cues "W, "
        // and "W, Space, ".
        shared_mem::store_release(block.key_state, std::uint64_t{1});
        std::this_thread::sleep_until(started + 2 * phase);
        game->write({0, 0, 255});
        shared_mem::store_release(block.key_state, std::uint64_t{3});
        std::this_thread::sleep_until(started + 3 * phase);

        const fs::path folder = scratch / ("crash_" + api);
        const std::string text = folder.string();
        // The folder, with its terminator, and the save flag are written before crash_signalled,
        // so both are in place when the helper reacts to the signal.
        std::memcpy(block.crash_folder, text.c_str(), text.size() + 1);
        shared_mem::store_release(block.store_crash_video, 1);
        shared_mem::store_release(block.crash_signalled, 1);
        const auto crashed = clock_type::now();
        int status = 0;
        // Blocks until the helper exits, so save_s covers the save and the exit.
        waitpid(helper, &status, 0);
        const double save_s = std::chrono::duration<double>(clock_type::now() - crashed).count();

        const std::vector<int> lumas = centre_lumas(folder / "CrashVideo.h264");
        const std::vector<cue> cues = read_cues(folder / "CrashVideo.vtt");
        // 100 ms at 10 fps; each frame's time is its index times this.
        const std::int64_t frame_ms = 1000 / fps;
        std::int64_t first_shown[3] = {-1, -1, -1};
        for (std::size_t index = 0; index < lumas.size(); ++index) {
            // first_shown keeps the earliest time for each colour, or -1 when that colour never
            // appears.
            auto& first = first_shown[colour_of(lumas[index])];
            if (first < 0) {
                first = static_cast<std::int64_t>(index) * frame_ms;
            }
        }
        // -1 when no cue has exactly that text.
        const auto cue_start = [&](const std::string& keys) -> std::int64_t {
            for (const auto& c : cues) {
                if (c.text == keys) {
                    return c.start_ms;
                }
            }
            return -1;
        };
        const std::int64_t video_ms = static_cast<std::int64_t>(lumas.size()) * frame_ms;
        // 0 with no cues, so a video with frames then fails the span check.
        const std::int64_t cue_span = cues.empty() ? 0 : cues.back().end_ms - cues.front().start_ms;
        std::printf("%s 1080p, %d fps x %d s ring, crash %.1f s after the first frame, save %.1f s\n", api.c_str(), fps,
                    seconds, std::chrono::duration<double>(crashed - started).count(), save_s);
        std::printf("  frames written %zu (ring %d, captured %ld), video %.1f s at %d fps (ratio to ring %.3f), cues %.3f s "
                    "to %.3f s\n",
                    lumas.size(), fps * seconds, captured_frames(folder / "corvanta_helper.log"), video_ms / 1000.0, fps,
                    video_ms / (1000.0 * seconds),
                    cues.empty() ? 0.0 : cues.front().start_ms / 1000.0, cues.empty() ? 0.0 : cues.back().end_ms / 1000.0);
        std::printf("  first green frame %.1f s, \"W, \" cue from %.3f s; first blue frame %.1f s, \"W, Space, \" cue "
                    "from %.3f s; last cue \"%s\"\n",
                    first_shown[1] / 1000.0, cue_start("W, ") / 1000.0, first_shown[2] / 1000.0,
                    cue_start("W, Space, ") / 1000.0, cues.empty() ? "" : cues.back().text.c_str());
        // Length against cue span and each colour change against its cue start must agree within
        // one frame interval; for example 250 frames give 25000 ms, so the cues must span 24900 to
        // 25100 ms.
        const bool agrees = !lumas.empty() && std::abs(video_ms - cue_span) <= frame_ms &&
                            std::abs(first_shown[1] - cue_start("W, ")) <= frame_ms &&
                            std::abs(first_shown[2] - cue_start("W, Space, ")) <= frame_ms;
        if (!agrees) {
            std::printf("  the video and its subtitles disagree by more than one frame interval\n");
            ++failures;
        }
    }
    // The scratch folder with its videos and logs is removed whether or not a case failed.
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
