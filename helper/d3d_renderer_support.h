// What the Direct3D 11 and Direct3D 12 renderers share: the adapter choice, the aspect fit, the key
// sample interval, the read-back of the ring and the crash folder's form for the savers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include <dxgi1_4.h>

#include "helper/cpu_frame.h"
#include "helper/cpu_image.h"
#include "helper/frame_ring.h"
#include "platform/com_ptr.h"

namespace corvanta::helper {

// The first adapter whose PCI device id is `device_id`; null when none is (the device is then made on
// the default adapter).
com_ptr<IDXGIAdapter1> adapter_by_device_id(IDXGIFactory1* factory, std::uint32_t device_id);

// PosScale: the box, in clip space, that keeps a source of this size at its aspect ratio inside the
// video, centred, with bars at the sides or at top and bottom.
std::array<float, 4> aspect_fit_scale(std::uint64_t source_width, std::uint64_t source_height, std::uint64_t width,
                                      std::uint64_t height);

// Milliseconds per key sample: 1000 / kps divided in single precision.
double key_interval_ms(std::uint16_t kps);

// The ring read back to CPU frames in capture order, oldest first. `read_back(texture, image)` fills
// one image; a slot whose read-back fails gives an empty frame at its position.
template <class Texture, class ReadBack>
frame_list read_back_ring(const frame_ring<Texture>* ring, ReadBack&& read_back)
{
    frame_list frames;
    const std::size_t held = ring ? ring->size() : 0;
    frames.reserve(held);
    for (std::size_t position = 0; position < held; ++position) {
        cpu_image image;
        if (SUCCEEDED(read_back(ring->at_capture_position(position), image))) {
            frames.push_back(cpu_frame_from_pixel_block(image.pixels()));
        } else {
            frames.emplace_back();
        }
    }
    return frames;
}

// The folder with every backslash turned into a slash.
std::wstring with_forward_slashes(std::wstring folder);

// The settings both renderers refuse, each reported in the renderer's own error category.
template <class Error>
std::error_code check_renderer_settings(std::uint16_t frame_rate, std::uint16_t kps, std::uint16_t video_length,
                                        std::uint64_t width, std::uint64_t height)
{
    if (frame_rate == 0) {
        return Error::FRAMERATE_LESS_THAN_OR_EQUAL_ZERO;
    }
    if (kps == 0) {
        return Error::KPS_LESS_THAN_OR_EQUAL_ZERO;
    }
    if (video_length == 0) {
        return Error::DURATION_LESS_THAN_OR_EQUAL_ZERO;
    }
    if (width <= 15) {
        return Error::VIDEO_WIDTH_TOO_SMALL;
    }
    if (height <= 15) {
        return Error::VIDEO_HEIGHT_TOO_SMALL;
    }
    return {};
}

} // namespace corvanta::helper
