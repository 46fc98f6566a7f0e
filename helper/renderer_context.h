#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace corvanta::helper {

class shared_memory_context;

// The helper's capture back end. The main loop calls initialize once; while is_running holds, update
// for each frame and sample_keys for each key sample, each at its own rate on one clock (frame slot n
// starts n / fps seconds after the loop's start, key times are milliseconds since that start);
// save_subtitle then save_video on a crash, stop, and shutdown last.
class renderer_context {
public:
    virtual ~renderer_context() = default;

    virtual std::error_code initialize(std::shared_ptr<shared_memory_context> shared_memory, std::uint16_t fps,
                                       std::uint16_t kps, std::uint16_t video_length, bool no_multithread_encoding,
                                       std::string video_format) = 0;
    virtual void shutdown() = 0;
    virtual void stop() = 0;
    virtual std::error_code save_video(const std::wstring& crash_folder) = 0;
    virtual std::error_code save_subtitle(const std::wstring& crash_folder) = 0;
    virtual bool is_ready() = 0;
    // Captures the frame of slot `frame_slot`; slots are given in increasing order, with gaps where the
    // loop missed some.
    virtual std::error_code update(std::int64_t frame_slot) = 0;
    // Takes one sample of the block's key bits, taken at `time_ms` (milliseconds since the loop's start).
    virtual void sample_keys(std::int64_t time_ms) = 0;
    virtual bool is_running() = 0;
};

}  // namespace corvanta::helper
