// Rows of a surface shared out among threads, as a GPU shades many pixels at once. Each band of rows is
// worked by one thread, so every pixel still sees the work in its order.
#pragma once

#include <cstdint>
#include <functional>

namespace corvanta_d3d {

// Calls `work(top, bottom)` for bands that cover rows [top, bottom) of `row_pixels` pixels each, on
// several threads when there are pixels enough to be worth one; returns when every band is done.
void for_each_band(std::int64_t top, std::int64_t bottom, std::int64_t row_pixels,
                   const std::function<void(std::int64_t band_top, std::int64_t band_bottom)>& work);

} // namespace corvanta_d3d
