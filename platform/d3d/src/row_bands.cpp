#include "row_bands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace corvanta_d3d {
namespace {

// Below this a thread costs more to start than it saves.
constexpr std::int64_t pixels_per_thread = 32 * 1024;
// Bands per thread: a thread that the system sets aside for a while holds up only a small band, while
// the others take the rest.
constexpr std::int64_t bands_per_thread = 4;

} // namespace

void for_each_band(std::int64_t top, std::int64_t bottom, std::int64_t row_pixels,
                   const std::function<void(std::int64_t band_top, std::int64_t band_bottom)>& work)
{
    const std::int64_t rows = bottom - top;
    if (rows <= 0) {
        return;
    }
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t threads =
        std::clamp<std::int64_t>(rows * std::max<std::int64_t>(row_pixels, 1) / pixels_per_thread, 1, cores);
    if (threads == 1) {
        work(top, bottom);
        return;
    }
    const std::int64_t bands = std::min(rows, threads * bands_per_thread);
    std::atomic<std::int64_t> next_band{0};
    const auto take_bands = [&] {
        for (std::int64_t band = next_band++; band < bands; band = next_band++) {
            work(top + rows * band / bands, top + rows * (band + 1) / bands);
        }
    };
    std::vector<std::thread> helpers;
    for (std::int64_t helper = 1; helper < threads; ++helper) {
        try {
            helpers.emplace_back(take_bands);
        } catch (const std::system_error&) {
            break; // no more threads to be had: those there are take every band
        }
    }
    take_bands();
    for (auto& helper : helpers) {
        helper.join();
    }
}

} // namespace corvanta_d3d
