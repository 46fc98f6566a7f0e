// The profiler: per-frame records from the game, process samples from its own thread, and an upload
// of what was collected every ten seconds.
//
// Frames are collected while any of the four profiling flags is on, up to max_collected_frames between
// two uploads. Uploads go one at a time: the next is sent only after the previous one's answer has been
// delivered through tick; a pass that finds one still in flight drops its frames. An answer that never
// comes (its task dropped by clear_pending_tasks) holds the next upload back only until a later start,
// or until the upload has been in flight for in_flight_limit upload periods.
#pragma once

#include "capture/profiler/process_sampler.h"
#include "capture/profiler/profiling_data.h"

#include <corvanta/corvanta.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvanta::profiler {

class windows_profiler : public std::enable_shared_from_this<windows_profiler> {
public:
    windows_profiler();
    windows_profiler(std::chrono::milliseconds sampling_period, std::chrono::milliseconds upload_period);
    ~windows_profiler();
    windows_profiler(const windows_profiler&) = delete;
    windows_profiler& operator=(const windows_profiler&) = delete;

    // Takes the session id and starts the threads that are not running yet: the sampler when any flag
    // is on, the upload thread always.
    error::code start(const std::string& session_id);
    // Ends both threads and drops the collected frames; an upload already sent is not cancelled.
    error::code stop();

    // Appends one frame while any profiling flag is on; the third value has no use in the record.
    void update_basic_data(float seconds, float gpu, float third);

    profiling_targets& targets() { return targets_; }

    // Ten seconds of frames at 1000 frames a second. Frames beyond it are dropped: the record keeps the
    // ones that follow its "timestamp_start" without a gap.
    static constexpr std::size_t max_collected_frames = 10'000;
    // Ten minutes at the default period: beyond what a request task's ten attempts take even when each
    // stalls to its limits. Giving up on a live upload costs only a second one in flight, whose answers
    // are told apart by their numbers.
    static constexpr int in_flight_limit = 60;

    // Runs one upload pass now (what the upload thread does every period).
    void upload_pass();
    // The answer to the upload with this number has been delivered; an older upload's answer, coming
    // after its upload was given up on, leaves the current one in flight.
    void on_profiling_uploaded(std::uint64_t upload);

    std::size_t collected_frames() const;
    bool is_upload_in_flight() const { return in_flight_.load() != no_upload; }

private:
    void upload_loop();
    void stop_upload_thread();

    process_sampler sampler_;
    profiling_targets targets_;

    mutable std::mutex data_mutex_; // the record
    profiling_data record_;

    const std::chrono::milliseconds upload_period_;
    std::mutex control_mutex_; // the uploading flag the thread waits on
    std::condition_variable wake_;
    bool uploading_ = false;
    std::thread upload_thread_;
    static constexpr std::uint64_t no_upload = 0;
    // The number of the upload in flight, or no_upload. Set before the upload is queued, since its
    // answer may run in tick before the send returns.
    std::atomic<std::uint64_t> in_flight_{no_upload};
    std::uint64_t last_upload_ = no_upload;                 // under data_mutex_
    std::chrono::steady_clock::time_point in_flight_since_; // under data_mutex_
};

} // namespace corvanta::profiler
