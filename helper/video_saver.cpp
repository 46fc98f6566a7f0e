#include "helper/video_saver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "helper/file_in_progress.h"
#include "helper/log.h"
#include "helper/paths.h"
#include "helper/source_encoder.h"

namespace corvanta::helper {

namespace {

// The bytes each position's slots show: its own, or when its frame was left out (not read, not
// encoded) those of the frame before it, and for the oldest positions those of the oldest frame
// encoded. A frame left out then neither shortens the video nor moves the later frames against the
// subtitles. All null when no frame was encoded.
std::vector<const encoded_frame*> shown_bytes(const std::vector<encoded_frame>& frames)
{
    std::vector<const encoded_frame*> shown(frames.size(), nullptr);
    const encoded_frame* latest = nullptr;
    for (std::size_t position = 0; position < frames.size(); ++position) {
        if (!frames[position].empty()) {
            latest = &frames[position];
        }
        shown[position] = latest;
    }
    const auto oldest = std::find_if(shown.begin(), shown.end(), [](const encoded_frame* bytes) { return bytes; });
    std::fill(shown.begin(), oldest, oldest == shown.end() ? nullptr : *oldest);
    return shown;
}

} // namespace

std::size_t save_encoder_count(std::size_t frames, bool multithreaded)
{
    // The save may add a quarter of what the frames take. Besides its frames the helper holds about six
    // frames' worth of its own, and an encoder thread with the frames it works on about nine more.
    constexpr std::size_t helper_frames = 6;
    constexpr std::size_t frames_per_encoder = 9;
    const std::size_t budget = frames / 4;
    if (!multithreaded || budget <= helper_frames) {
        return 0;
    }
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min((budget - helper_frames) / frames_per_encoder, processors);
}

video_save_outcome save_video(const std::wstring& folder, std::uint64_t width, std::uint64_t height,
                              std::uint64_t fps, const frame_source& frames, bool multithreaded)
{
    const auto started = std::chrono::steady_clock::now();
    video_save_outcome outcome;
    log_info("[Save Video] Using multithread : {}", multithreaded);
    if (fps == 0) {
        log_error("[Save Video] Invalid FPS ({}), cannot continue...", fps);
        outcome.error = std::make_error_code(std::errc::invalid_argument);
        return outcome;
    }
    if (width == 0 || height == 0) {
        log_error("[Save Video] Invalid video dimension({}, {}), cannot continue...", width, height);
        outcome.error = std::make_error_code(std::errc::invalid_argument);
        return outcome;
    }
    // A folder that does not convert to a path is refused like an empty one; it must not turn into a
    // file in the current directory.
    const std::filesystem::path folder_path = to_path(folder);
    if (folder_path.empty()) {
        log_error("[Save Video] Invalid target directory, cannot continue...");
        outcome.error = std::make_error_code(std::errc::invalid_argument);
        return outcome;
    }

    file_in_progress file(folder_path / "CrashVideo.h264");
    if (!file.is_open()) {
        log_error("[Save Video] Failed to create video file, skipping video creation.");
        outcome.error = file.open_error();
        return outcome;
    }

    log_info("[Save Video] Video resolution {}x{}", width, height);
    log_info("[Save Video] Start encoding");
    const source_encode_result encoded =
        encode_source(frames, width, height, fps, save_encoder_count(frames.count, multithreaded));
    outcome.unreadable = encoded.unreadable;
    if (frames.count > 0 && encoded.unreadable == frames.count) {
        outcome.error = std::make_error_code(std::errc::io_error);
        return outcome;
    }
    std::size_t slot_total = 0;
    const std::vector<const encoded_frame*> shown = shown_bytes(encoded.frames);
    for (std::size_t position = 0; position < shown.size(); ++position) {
        const std::size_t slots = frames.slots_at(position);
        slot_total += slots;
        if (shown[position] == nullptr) {
            continue;
        }
        // A repeated slot is the same picture again: its bytes are written again, not encoded again.
        const encoded_frame& bytes = *shown[position];
        for (std::size_t copy = 0; copy < slots; ++copy) {
            file.stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        outcome.written += slots;
    }
    // A full disk must not be reported as a saved video.
    if (const auto failure = file.commit()) {
        file.log_commit_failure("[Save Video]", "video", failure);
        outcome.error = failure;
        outcome.written = 0;
        return outcome;
    }

    log_info("[Save Video] Successfully encode rames, total frames: {}", slot_total);
    log_info("[Save Video] {} captured frames fill {} frame slots", frames.count, slot_total);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    log_info("[Save Video] Saving video time : {}", elapsed.count());
    return outcome;
}

} // namespace corvanta::helper
