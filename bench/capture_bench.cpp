// Per-frame cost on the game's thread of the key-input export and of engine_tick while idle, each in
// nanoseconds per call next to a trivial baseline measured in the same run.
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"

#include <corvanta/corvanta.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace corvanta;

// The least a per-frame key update can do: flip one bit behind a call the compiler cannot remove.
[[gnu::noinline]] void baseline_key_update(std::uint64_t* state, std::uint8_t key, bool pressed)
{
    const auto bit = std::uint64_t{1} << (key & 63);
    *state = pressed ? (*state | bit) : (*state & ~bit);
    asm volatile("" : : "r"(state) : "memory");
}

[[gnu::noinline]] void baseline_tick(float seconds)
{
    asm volatile("" : : "r"(seconds) : "memory");
}

// Best of five rounds, in nanoseconds per call.
template <class F>
double ns_per_call(std::size_t calls, F&& body)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            body(i);
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / static_cast<double>(calls));
    }
    return best;
}

void report(const char* what, double measured, const char* baseline_name, double baseline)
{
    std::printf("%-44s %9.1f ns/call   %-28s %7.2f ns/call   ratio %8.1f\n", what, measured, baseline_name,
                baseline, measured / baseline);
}

// Bytes of heap the store keeps per update of one existing field with a 64-byte value (glibc's count of
// bytes in use). A store that follows what it holds stays near 0.
void report_additional_info_growth(shared_mem::windows_impl& manager)
{
#if defined(__GLIBC__)
    constexpr std::size_t updates = 200'000;
    const std::string values[] = {std::string(64, 'x'), std::string(64, 'y')};
    manager.update_additional_info("field", values[0]);
    const auto before = mallinfo2().uordblks;
    for (std::size_t i = 0; i < updates; ++i) {
        manager.update_additional_info("field", values[i % 2]);
    }
    const auto after = mallinfo2().uordblks;
    std::printf("%-44s %9.2f bytes held per update (%zu updates of a 64-byte value)\n",
                "update_additional_info, one field", (static_cast<double>(after) - static_cast<double>(before)) / updates,
                updates);
#else
    (void)manager;
#endif
}

} // namespace

int main()
{
    constexpr std::size_t calls = 2'000'000;
    config::set(config::enable_sdk, true);
    config::set(config::store_crash_video, true);
    const auto manager = singleton<shared_mem::windows_impl>::instance();

    std::uint64_t state = 0;
    const double key_baseline = ns_per_call(calls, [&](std::size_t i) {
        baseline_key_update(&state, static_cast<std::uint8_t>(i & 63), (i & 64) != 0);
    });
    const double key_export = ns_per_call(calls, [](std::size_t i) {
        update_key_input(static_cast<std::uint8_t>(i & 63), (i & 64) != 0);
    });
    report("update_key_input", key_export, "bit flip behind a call", key_baseline);

    const double tick_baseline = ns_per_call(calls, [](std::size_t) { baseline_tick(0.016f); });
    const double tick_idle = ns_per_call(calls, [](std::size_t) { engine_tick(0.016f); });
    report("engine_tick, idle (no texture published)", tick_idle, "empty call", tick_baseline);

    config::set(config::enable_sdk, false);
    const double tick_off = ns_per_call(calls, [](std::size_t) { engine_tick(0.016f); });
    report("engine_tick, enable_sdk off", tick_off, "empty call", tick_baseline);

    // While a helper runs, every frame's watch builds its parameters from the ini file first.
    const auto ini = std::filesystem::temp_directory_path() / "corvanta_bench_capture.ini";
    std::ofstream(ini, std::ios::binary) << "[recorder]\r\nfps = 5\r\nkps = 10\r\ntotal_seconds = 10\r\n";
    config::config_path = ini.string();
    const double watch_params = ns_per_call(2'000, [&](std::size_t) {
        const auto params = manager->make_launch_params(1, "helper");
        asm volatile("" : : "r"(&params) : "memory");
    });
    report("watch's launch parameters (3 ini reads)", watch_params, "empty call", tick_baseline);

    // A texture is published but the settings refuse the launch (fps 0, as after an answer without
    // settings): the game calls engine_tick every frame while nothing starts.
    std::ofstream(ini, std::ios::binary) << "[recorder]\r\nfps = 0\r\nkps = 10\r\ntotal_seconds = 10\r\n";
    config::set(config::enable_sdk, true);
    config::set(config::pid, 1);
    config::corvanta_helper_path = ini.string();
    manager->set_texture_handle(1);
    const double tick_refused = ns_per_call(200'000, [](std::size_t) { engine_tick(0.016f); });
    report("engine_tick, helper launch refused (fps 0)", tick_refused, "empty call", tick_baseline);
    manager->clear_texture_handle();
    std::filesystem::remove(ini);

    report_additional_info_growth(*manager);
    return 0;
}
