// Whether the helper keeps up at the demo's settings on this machine. A game in another process records
// its frames through the kit (the demo's 640x360 at 30 frames a second, then 1920x1080 at 60) while the
// helper's renderer of each API converts them into a 1080p ring on slots of 20 a second, for 8 s; a slot
// that passes while an update runs is missed, as in the helper's loop. Prints the slots taken and missed, and the mean cost of one
// update next to a memcpy of the renderer's output frame (1920x1080 packed 16-bit pixels) measured in
// the same run, and how busy the machine was (a draw shares its rows among the cores the system leaves it).
#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/renderer_context_dx12.h"
#include "helper/shared_memory_context.h"
#include "testing/d3d/child_process.h"
#include "testing/fixtures/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvanta;
using clock_type = std::chrono::steady_clock;

constexpr std::uint64_t width = 1920;
constexpr std::uint64_t height = 1080;
constexpr std::uint16_t fps = 20;
constexpr std::uint16_t kps = 20;
constexpr std::uint16_t ring_seconds = 15;
constexpr std::chrono::seconds run_time{8};
constexpr std::size_t output_bytes = width * height * 2;

struct game_settings {
    unsigned width, height, fps;
};

struct run_result {
    std::int64_t slots = 0;
    std::int64_t taken = 0;
    double update_ms = 0;
};

// Best of seven rounds, in milliseconds per copy.
double memcpy_baseline_ms()
{
    std::vector<std::byte> from(output_bytes, std::byte{1});
    std::vector<std::byte> to(output_bytes, std::byte{2});
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = clock_type::now();
        for (int i = 0; i < 20; ++i) {
            std::memcpy(to.data(), from.data(), output_bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(clock_type::now() - start).count() / 20);
    }
    return best;
}

// The game: one frame of a new colour at its frame rate, recorded through the kit.
class playing_game {
public:
    playing_game(testing::child_process& game, unsigned fps) : game_(game), fps_(fps), thread_([this] { play(); })
    {
    }
    ~playing_game()
    {
        playing_.store(false);
        thread_.join();
    }

private:
    void play()
    {
        const auto start = clock_type::now();
        for (int frame = 0; playing_.load(); ++frame) {
            const int shade = frame % 256;
            game_.ask("frame " + std::to_string(shade) + " " + std::to_string(255 - shade) + " 90");
            std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * (frame + 1) / fps_));
        }
    }

    testing::child_process& game_;
    const unsigned fps_;
    std::atomic<bool> playing_{true};
    std::thread thread_;
};

// The helper's loop: an update on each frame slot reached, a key sample with it.
template <class Renderer>
bool run(const std::string& api, const game_settings& played, run_result& result)
{
    testing::temp_folder folder;
    std::ofstream(folder.path() / "corvanta.ini") << "[recorder]\nfps=" << fps << "\nkps=" << kps
                                                  << "\ntotal_seconds=" << ring_seconds << "\nstore_video=1\n";
    testing::child_process game({RECORDING_GAME_PATH, api, "0", folder.str()});
    const auto name = game.ask("name");
    if (name.rfind("name ", 0) != 0 ||
        game.ask("resize " + std::to_string(played.width) + " " + std::to_string(played.height)) != "ok" ||
        game.ask("frame 0 0 0") != "ok 0") {
        std::fprintf(stderr, "%s: the game did not start recording\n", api.c_str());
        return false;
    }
    auto client = std::make_shared<helper::shared_memory_context>(name.substr(5));
    Renderer renderer(width, height);
    if (renderer.initialize(client, fps, kps, ring_seconds, true, "h264")) {
        std::fprintf(stderr, "%s: the renderer did not start\n", api.c_str());
        return false;
    }
    {
        const playing_game playing(game, played.fps);
        std::chrono::duration<double, std::milli> spent{0};
        const auto start = clock_type::now();
        const auto slot_of = [&](clock_type::time_point at) { return (at - start) * fps / std::chrono::seconds(1); };
        std::int64_t last_slot = -1;
        for (auto now = start; now < start + run_time; now = clock_type::now()) {
            const std::int64_t slot = slot_of(now);
            if (slot != last_slot) {
                if (renderer.update(slot)) {
                    std::fprintf(stderr, "%s: an update failed\n", api.c_str());
                    return false;
                }
                renderer.sample_keys(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
                spent += clock_type::now() - now;
                ++result.taken;
                last_slot = slot;
            }
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(1'000'000'000 * (slot + 1) / fps));
        }
        result.slots = slot_of(start + run_time);
        result.update_ms = spent.count() / static_cast<double>(result.taken);
    }
    renderer.shutdown();
    game.finish();
    return true;
}

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double last_minute = 0;
    in >> last_minute;
    return last_minute;
}

void report(const char* api, const game_settings& played, const run_result& result, double baseline_ms)
{
    const auto missed = result.slots - result.taken;
    std::printf("%-11s game %4ux%-4u %2u fps, video %llux%llu %2u fps: slots %3lld taken %3lld missed %3lld (%4.1f %%)"
                "   update %7.2f ms   memcpy of %zu bytes %5.3f ms   ratio %6.1f\n",
                api, played.width, played.height, played.fps, static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height), unsigned{fps}, static_cast<long long>(result.slots),
                static_cast<long long>(result.taken),
                static_cast<long long>(missed), 100.0 * static_cast<double>(missed) / static_cast<double>(result.slots),
                result.update_ms, output_bytes, baseline_ms, result.update_ms / baseline_ms);
}

} // namespace

int main()
{
    const game_settings games[] = {{640, 360, 30}, {1920, 1080, 60}};
    run_result dx11[2], dx12[2];
    for (int game = 0; game < 2; ++game) {
        if (!run<helper::dx11_offscreen_renderer_context>("dx11", games[game], dx11[game]) ||
            !run<helper::renderer_context_dx12>("dx12", games[game], dx12[game])) {
            return 1;
        }
    }
    const double baseline = memcpy_baseline_ms();
    for (int game = 0; game < 2; ++game) {
        report("Direct3D 11", games[game], dx11[game], baseline);
        report("Direct3D 12", games[game], dx12[game], baseline);
    }
    std::printf("load average %.1f on %u cores\n", load_average(), std::thread::hardware_concurrency());
    return 0;
}
