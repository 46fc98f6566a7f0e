#include "row_bands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace corvanta_d3d {
namespace {

// Below this a thread costs more to start than it saves.
constexpr std::int64_t pixels_per_thread = 32 * 1024;

} // namespace

void for_each_band(std::int64_t top, std::int64_t bottom, std::int64_t row_pixels,
                   const std::function<void(std::int64_t band_top, std::int64_t band_bottom)>& work)
{
    const std::int64_t rows = bottom - top;
    if (rows <= 0) {
        return;
    }
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t bands =
        std::clamp<std::int64_t>(rows * std::max<std::int64_t>(row_pixels, 1) / pixels_per_thread, 1,
                                 std::min(cores, rows));
    const auto band_top = [&](std::int64_t band) { return top + rows * band / bands; };
    std::vector<std::thread> helpers;
    for (std::int64_t band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(work, band_top(band), band_top(band + 1));
        } catch (const std::system_error&) {
            work(band_top(band), band_top(band + 1)); // no thread to be had: this one does it
        }
    }
    work(band_top(0), band_top(1));
    for (auto& helper : helpers) {
        helper.join();
    }
}

} // namespace corvanta_d3d
