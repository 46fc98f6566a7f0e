// Per-frame cost on the game's thread of update_backbuffer_texture at 1920x1080 RGBA, for both graphics
// APIs, next to a plain memcpy of the same bytes measured in the same run. The stand-in's GPU is the
// CPU: Direct3D 11 copies on the calling thread, so its copy is in its figure; Direct3D 12 copies on the
// queue's own thread and the call waits for that copy, so its figure is the copy plus the hand-over to
// the queue and back. It is measured back to back and with the game's own frame in between, as a game
// calls it; the latter against a memcpy with the same frame before each copy.
#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "testing/d3d/d3d_fixtures.h"

#include <corvanta/corvanta.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace corvanta;

constexpr UINT width = 1920;
constexpr UINT height = 1080;
constexpr std::size_t frame_bytes = std::size_t{width} * height * 4;

// Best of seven rounds, in microseconds per frame.
template <class F>
double us_per_frame(int frames, F&& frame)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            frame();
        }
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / frames);
    }
    return best;
}

void report(const char* what, double measured, double baseline)
{
    std::printf("%-44s %9.1f us/frame   memcpy of %zu bytes %9.1f us/frame   ratio %5.2f\n", what, measured,
                frame_bytes, baseline, measured / baseline);
}

// Best of seven rounds, in microseconds per frame, of the time spent in `call` alone, with `between`
// run before each call.
template <class Call, class Between>
double us_inside_per_frame(int frames, Call&& call, Between&& between)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        std::chrono::duration<double, std::micro> inside{0};
        for (int i = 0; i < frames; ++i) {
            between();
            const auto start = std::chrono::steady_clock::now();
            call();
            inside += std::chrono::steady_clock::now() - start;
        }
        best = std::min(best, inside.count() / frames);
    }
    return best;
}

// 2 ms of the game's own frame away from this CPU (rendering, waiting for the display): far less than
// a 60 fps frame.
void games_own_frame()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

double memcpy_baseline(int frames)
{
    std::vector<std::byte> from(frame_bytes, std::byte{1});
    std::vector<std::byte> to(frame_bytes, std::byte{2});
    return us_per_frame(frames, [&] {
        std::memcpy(to.data(), from.data(), frame_bytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
}

// The same copy with the game's own frame before each one: a copy that starts after the CPU was away
// is dearer (cold caches, a lower clock).
double memcpy_in_a_frame_baseline(int frames)
{
    std::vector<std::byte> from(frame_bytes, std::byte{1});
    std::vector<std::byte> to(frame_bytes, std::byte{2});
    return us_inside_per_frame(
        frames,
        [&] {
            std::memcpy(to.data(), from.data(), frame_bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        },
        games_own_frame);
}

// Starts the services as init_module does for `api`, and stops them again at the end of the scope.
struct started_recording {
    explicit started_recording(std::uint8_t api) : api(api)
    {
        config::set(config::store_crash_video, true);
        config::set(config::graphics_api_setting, api);
        singleton<shared_mem::windows_impl>::instance();
        crash_video::create_recorder(api);
    }
    ~started_recording()
    {
        crash_video::release_recorder(api);
        singleton<shared_mem::windows_impl>::reset();
    }
    std::uint8_t api;
};

} // namespace

int main()
{
    constexpr int frames = 120;
    const auto texels = testing::make_pattern(width, height, 4, 1);

    {
        started_recording recording(0);
        auto game = testing::make_d3d11();
        auto back_buffer = testing::make_d3d11_texture(game.device.get(), width, height,
                                                       DXGI_FORMAT_R8G8B8A8_UNORM, texels);
        if (update_backbuffer_texture(back_buffer.get()) != error::code::ok) {
            std::fprintf(stderr, "the Direct3D 11 recorder did not start\n");
            return 1;
        }
        const double baseline = memcpy_baseline(frames);
        const double measured = us_per_frame(frames, [&] { update_backbuffer_texture(back_buffer.get()); });
        report("update_backbuffer_texture, Direct3D 11", measured, baseline);
    }
    {
        started_recording recording(1);
        testing::d3d12_setup game;
        auto back_buffer = game.make_texture(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
        if (update_backbuffer_texture(back_buffer.get()) != error::code::ok) {
            std::fprintf(stderr, "the Direct3D 12 recorder did not start\n");
            return 1;
        }
        const double baseline = memcpy_baseline(frames);
        const double measured = us_per_frame(frames, [&] { update_backbuffer_texture(back_buffer.get()); });
        report("update_backbuffer_texture, Direct3D 12, back to back", measured, baseline);

        const double inside =
            us_inside_per_frame(frames, [&] { update_backbuffer_texture(back_buffer.get()); }, games_own_frame);
        report("update_backbuffer_texture, Direct3D 12, in a frame", inside, memcpy_in_a_frame_baseline(frames));
    }
    return 0;
}
