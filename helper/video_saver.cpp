#include "helper/video_saver.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "helper/log.h"
#include "helper/paths.h"
#include "helper/video_encoder.h"

namespace corvanta::helper {

void save_video(const std::wstring& folder, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                const frame_list& frames, bool multithreaded)
{
    const auto started = std::chrono::steady_clock::now();
    log_info("[Save Video] Using multithread : {}", multithreaded);
    if (fps == 0) {
        log_error("[Save Video] Invalid FPS ({}), cannot continue...", fps);
        return;
    }
    if (width == 0 || height == 0) {
        log_error("[Save Video] Invalid video dimension({}, {}), cannot continue...", width, height);
        return;
    }
    // A folder that does not convert to a path is refused like an empty one; it must not turn into a
    // file in the current directory.
    const std::filesystem::path folder_path = to_path(folder);
    if (folder_path.empty()) {
        log_error("[Save Video] Invalid target directory, cannot continue...");
        return;
    }

    std::ofstream file(folder_path / "CrashVideo.h264", std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        log_error("[Save Video] Failed to create video file, skipping video creation.");
        return;
    }

    log_info("[Save Video] Video resolution {}x{}", width, height);
    log_info("[Save Video] Start encoding");
    for (const encoded_frame& bytes : encode_frames(frames, width, height, fps, multithreaded)) {
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    file.close();
    // A full disk must not be reported as a saved video.
    if (file.fail()) {
        log_error("[Save Video] Failed to write video file.");
        return;
    }

    log_info("[Save Video] Successfully encode rames, total frames: {}", frames.size());
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    log_info("[Save Video] Saving video time : {}", elapsed.count());
}

} // namespace corvanta::helper
