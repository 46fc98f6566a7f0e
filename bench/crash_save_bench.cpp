// Crash-save cost at 1080p. The real helper keeps a full ring of a game's frames (on the Direct3D
// stand-in the ring lives in the helper's own memory), a crash is signalled, and the bench measures the
// helper's save (read-back plus encode plus file, from the helper's own "Saving video time" line), the
// wait until its done byte against the library's 13.3 s, and its peak memory against the ring's size.
// The baseline, in the same run: the very frames the colour pass makes of the same pictures, already in
// memory, encoded by OpenH264 with the helper's per-frame encoders, on as many encoders as the save uses
// (and, for comparison, on one per processor).
//   bench_crash_save [helper program]
// Cases: the default settings (5 fps, 10 s: 50 frames) and the largest ring the limits allow at 30 fps.
#include "capture/helper_shared_block.h"
#include "capture/recording_limits.h"
#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/source_encoder.h"
#include "helper/video_saver.h"
#include "helper/yuv_unpack.h"
#include "helper_process.h"
#include "renderer_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
constexpr std::size_t distinct_pictures = 16;

struct settings {
    const char* name;
    std::uint16_t fps, kps, seconds;
};

// A game-like picture: smooth gradients, a moving shape and fine noise, as RGBA texels.
std::vector<std::byte> game_picture(std::size_t index)
{
    std::vector<std::byte> texels(std::size_t{width} * height * 4);
    std::uint32_t noise = static_cast<std::uint32_t>(index) * 2654435761u + 1;
    const double t = static_cast<double>(index);
    for (UINT row = 0; row < height; ++row) {
        for (UINT column = 0; column < width; ++column) {
            const double x = column / double(width), y = row / double(height);
            double r = 0.5 + 0.4 * std::sin(6.0 * x + 0.3 * t);
            double g = 0.3 + 0.5 * y;
            double b = 0.5 + 0.4 * std::cos(5.0 * y - 0.2 * t);
            const double cx = x - 0.5 - 0.3 * std::sin(0.4 * t), cy = y - 0.5;
            if (cx * cx + cy * cy < 0.02) {
                r = 0.9, g = 0.8, b = 0.1;
            }
            noise = noise * 1664525u + 1013904223u;
            const double grain = double(noise >> 24) / 5000.0;
            auto* texel = texels.data() + (std::size_t{row} * width + column) * 4;
            texel[0] = static_cast<std::byte>(std::lround(std::min(1.0, r + grain) * 255));
            texel[1] = static_cast<std::byte>(std::lround(std::min(1.0, g + grain) * 255));
            texel[2] = static_cast<std::byte>(std::lround(std::min(1.0, b + grain) * 255));
            texel[3] = std::byte{255};
        }
    }
    return texels;
}

// The frames the helper's colour pass makes of the pictures: the Direct3D 11 renderer itself, in this
// process, with a ring of one.
helper::frame_list converted(renderer_testing::shared_texture_11& game, const std::vector<std::vector<std::byte>>& pictures)
{
    renderer_testing::test_block block;
    shared_mem::store_release(block.block().gpu_device_id, renderer_testing::adapter_0_device_id);
    shared_mem::store_release(block.block().texture_handle, game.handle());
    helper::dx11_offscreen_renderer_context renderer(width, height);
    helper::frame_list frames;
    if (renderer.initialize(block.client(), 1, 1, 1, true, "h264")) {
        return frames;
    }
    for (std::size_t slot = 0; slot < pictures.size(); ++slot) {
        game.write(pictures[slot]);
        renderer.update(static_cast<std::int64_t>(slot));
        frames.push_back(renderer.capture_frames().at(0));
    }
    renderer.shutdown();
    return frames;
}

// The frames encoded from memory, handed to `encoders` encoders without a copy.
double bare_encode_ms(const helper::frame_list& pictures, std::size_t count, std::uint16_t fps, std::size_t encoders)
{
    helper::frame_list frames;
    for (std::size_t i = 0; i < count; ++i) {
        frames.push_back(pictures[i % pictures.size()]);
    }
    const helper::frame_source source{count, [&](std::size_t position) { return std::move(frames[position]); }, {}};
    const auto start = clock_type::now();
    const auto encoded = helper::encode_source(source, width, height, fps, encoders);
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

struct helper_run {
    bool saved = false;
    double save_ms = 0;        // the helper's own "Saving video time": read-back, encode and file
    double until_done_ms = 0;  // from the crash flag to the done byte
    double peak_mib = 0;
};

double logged_save_ms(const fs::path& log)
{
    std::ifstream in(log);
    const std::string tag = "[Save Video] Saving video time : ";
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find(tag); at != std::string::npos) {
            return std::stod(line.substr(at + tag.size()));
        }
    }
    return 0;
}

helper_run run_helper(const std::string& program, const settings& s, renderer_testing::shared_texture_11& game,
                      const std::vector<std::vector<std::byte>>& pictures, const fs::path& scratch)
{
    helper_run run;
    renderer_testing::test_block shared;
    auto& block = shared.block();
    shared_mem::store_release(block.gpu_device_id, renderer_testing::adapter_0_device_id);
    shared_mem::store_release(block.texture_handle, game.handle());
    const pid_t helper = bench::spawn_helper({program, "-p", std::to_string(::getpid()), "-f", std::to_string(s.fps), "-k",
                                       std::to_string(s.kps), "-l", std::to_string(s.seconds), "-n", shared.name(),
                                       "-r", "dx11"},
                                      scratch);
    if (helper < 0) {
        return run;
    }
    // The game plays its pictures until the helper's ring is full, and a second more.
    const std::int32_t capacity = std::int32_t{s.fps} * s.seconds;
    const auto deadline = clock_type::now() + std::chrono::seconds(s.seconds * 3 + 20);
    std::size_t next = 0;
    std::optional<clock_type::time_point> full;
    while (clock_type::now() < deadline && (!full || clock_type::now() < *full + 1s)) {
        game.write(pictures[next++ % pictures.size()]);
        std::this_thread::sleep_for(std::chrono::milliseconds(400 / s.fps));
        if (!full && shared_mem::load_acquire(block.frames_held) == capacity) {
            full = clock_type::now();
        }
    }
    const fs::path crash_folder = scratch / ("crash_" + std::string(s.name));
    const std::string folder = crash_folder.string();
    std::memcpy(block.crash_folder, folder.c_str(), folder.size() + 1);
    shared_mem::store_release(block.store_crash_video, 1);
    const auto signalled = clock_type::now();
    shared_mem::store_release(block.crash_signalled, 1);
    while (shared_mem::load_acquire(block.helper_done) != 1 && clock_type::now() < signalled + 120s) {
        run.peak_mib = std::max(run.peak_mib, bench::peak_mib(helper));
        std::this_thread::sleep_for(1ms);
    }
    run.until_done_ms = std::chrono::duration<double, std::milli>(clock_type::now() - signalled).count();
    // The mark only rises: its last reading before the helper goes holds its peak, the save included
    // (what follows the done byte only gives memory back).
    int status = 0;
    while (waitpid(helper, &status, WNOHANG) == 0) {
        run.peak_mib = std::max(run.peak_mib, bench::peak_mib(helper));
        std::this_thread::sleep_for(1ms);
    }
    run.saved = full.has_value() && shared_mem::load_acquire(block.helper_done) == 1 &&
                fs::exists(crash_folder / "CrashVideo.h264");
    run.save_ms = logged_save_ms(crash_folder / "corvanta_helper.log");
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : CORVANTA_HELPER_PATH;
    const std::uint16_t largest_seconds = recording_limits::max_ring_frames / 30;
    const settings cases[] = {{"default", 5, 10, 10}, {"largest", 30, 30, largest_seconds}};
    const fs::path scratch = fs::temp_directory_path() / ("corvanta_crash_save_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);

    std::vector<std::vector<std::byte>> pictures;
    for (std::size_t i = 0; i < distinct_pictures; ++i) {
        pictures.push_back(game_picture(i));
    }
    renderer_testing::shared_texture_11 game(0, width, height);
    const helper::frame_list frames = converted(game, pictures);
    if (frames.size() != pictures.size()) {
        std::fprintf(stderr, "the pictures could not be converted\n");
        return 1;
    }

    std::printf("1920x1080, %u processors. save: the helper's read-back + encode + file on its own encoders; bare: "
                "the same frames encoded from memory on as many encoders; pool: on one encoder per processor\n",
                std::thread::hardware_concurrency());
    std::printf("%-8s %6s %8s %9s %9s %9s %9s %10s %12s %9s %10s\n", "case", "frames", "encoders", "ring MiB",
                "bare ms", "pool ms", "save ms", "save/bare", "crash->done", "peak MiB", "peak/ring");
    int failures = 0;
    for (const auto& s : cases) {
        const std::size_t count = std::size_t{s.fps} * s.seconds;
        const std::size_t encoders = helper::save_encoder_count(count, true);
        const double ring_mib = double(count) * width * height * 2 / (1024.0 * 1024.0);
        // Before and after the helper's run, the better of the two: a loaded machine slows either.
        const double bare_before = bare_encode_ms(frames, count, s.fps, encoders);
        const helper_run run = run_helper(program, s, game, pictures, scratch);
        const double bare = std::min(bare_before, bare_encode_ms(frames, count, s.fps, encoders));
        const double pool = bare_encode_ms(frames, count, s.fps, std::thread::hardware_concurrency());
        if (!run.saved) {
            std::printf("%-8s the helper did not save its video\n", s.name);
            ++failures;
            continue;
        }
        std::printf("%-8s %6zu %8zu %9.1f %9.1f %9.1f %9.1f %10.2f %9.0f ms %9.1f %10.2f\n", s.name, count, encoders,
                    ring_mib, bare, pool, run.save_ms, run.save_ms / bare, run.until_done_ms, run.peak_mib,
                    run.peak_mib / ring_mib);
    }
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}

