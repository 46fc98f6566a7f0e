// What the Direct3D 11 and Direct3D 12 renderers share: the adapter choice, the aspect fit, the read-back
// of the ring, what they hand the savers and how they report the video save.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <dxgi1_4.h>

#include "helper/cpu_frame.h"
#include "helper/cpu_image.h"
#include "helper/frame_ring.h"
#include "helper/log.h"
#include "helper/subtitle_saver.h"
#include "helper/video_saver.h"
#include "helper/video_timeline.h"
#include "platform/com_ptr.h"

namespace corvanta::helper {

// The adapter the block names: the one with LUID `luid` (as shared_mem::luid_value packs it) when that is
// not 0 and such an adapter exists, else the first whose PCI device id is `device_id`; null when none
// is (the device is then made on the default adapter).
com_ptr<IDXGIAdapter1> adapter_for(IDXGIFactory1* factory, std::uint64_t luid, std::uint32_t device_id);

// PosScale: the box, in clip space, that keeps a source of this size at its aspect ratio inside the
// video, centred, with bars at the sides or at top and bottom.
std::array<float, 4> aspect_fit_scale(std::uint64_t source_width, std::uint64_t source_height, std::uint64_t width,
                                      std::uint64_t height);

// The frame at a position of the ring's capture order (position 0 the oldest), read back to the CPU
// by `read_back(texture, image)` through `image`; empty when the read-back fails.
template <class Texture, class ReadBack>
cpu_frame read_back_frame(const frame_ring<Texture>& ring, std::size_t position, cpu_image& image,
                          ReadBack&& read_back)
{
    if (FAILED(read_back(ring.at_capture_position(position), image))) {
        return {};
    }
    return cpu_frame_from_pixel_block(image.pixels());
}

// The whole ring read back to CPU frames in capture order, oldest first, through one image; a slot
// whose read-back fails gives an empty frame at its position.
template <class Texture, class ReadBack>
frame_list read_back_ring(const frame_ring<Texture>* ring, ReadBack&& read_back)
{
    frame_list frames;
    const std::size_t held = ring ? ring->size() : 0;
    frames.reserve(held);
    cpu_image image;
    for (std::size_t position = 0; position < held; ++position) {
        frames.push_back(read_back_frame(*ring, position, image, read_back));
    }
    return frames;
}

// The ring's key samples as the subtitle saver takes them.
template <class Texture>
key_ring_view key_ring_of(const frame_ring<Texture>& ring)
{
    return {ring.key_samples(), ring.key_times(), ring.key_read_index(), ring.key_write_index()};
}

// The stretch of time the crash output covers: the ring's last frame capacity slots at `fps`, up to its
// newest frame or key sample. The ring holds at least one frame.
template <class Texture>
video_window video_window_of(const frame_ring<Texture>& ring, std::uint64_t fps)
{
    const key_ring_view keys = key_ring_of(ring);
    std::optional<std::int64_t> newest_key_ms;
    if (keys.read_index != keys.write_index) {
        const auto length = static_cast<std::int32_t>(keys.masks.size());
        newest_key_ms = keys.times_ms[static_cast<std::size_t>((keys.write_index + length - 1) % length)];
    }
    return video_window_for(ring.frame_slots(), newest_key_ms, fps, ring.frame_capacity());
}

// The cues of the crash output: the ring's key samples over the video's stretch of time. A ring that
// holds no frame has no video, and its subtitles no cue.
template <class Texture>
std::error_code save_ring_subtitle(const std::wstring& crash_folder, const frame_ring<Texture>& ring,
                                   std::uint64_t fps, const shared_memory_context& shared_memory)
{
    cue_span span;
    if (ring.size() > 0) {
        const video_window window = video_window_of(ring, fps);
        span = {window.start_ms, window.end_ms};
    }
    return save_key_subtitle(crash_folder, key_ring_of(ring), span, shared_memory);
}

// The frames of `window` as the video saver takes them: read back one at a time, when the saver asks,
// each texture given up once read, and written for every slot it fills; frames before the window are
// not read. Every read goes through one image that the source keeps, since the frames of a ring share
// their size and format.
template <class Texture, class ReadBack>
frame_source ring_frame_source(frame_ring<Texture>& ring, const video_window& window, ReadBack read_back)
{
    const std::size_t first = window.first_position;
    return {window.slots.size(),
            [&ring, first, read_back, image = std::make_shared<cpu_image>()](std::size_t position) {
                cpu_frame frame = read_back_frame(ring, first + position, *image, read_back);
                ring.release_at_capture_position(first + position);
                return frame;
            },
            window.slots};
}

// What a renderer reports of a video save of `held` frames, in its own error category where it has a
// word for it: no frame read back at all, or the saver's own failure.
template <class Error>
std::error_code video_save_result(const video_save_outcome& outcome, std::size_t held)
{
    if (outcome.unreadable > 0) {
        log_warning("Failed to convert {} frames from textures.", outcome.unreadable);
    }
    if (outcome.unreadable == held) {
        return Error::CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA;
    }
    if (outcome.error) {
        return outcome.error;
    }
    log_info("Saving Video...DONE!");
    return {};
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
