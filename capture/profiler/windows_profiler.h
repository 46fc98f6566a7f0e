// The profiler: per-frame records from the game, process samples from its own thread, and an upload
// of what was collected every ten seconds.
//
// Frames are collected while any of the four profiling flags is on. Uploads go one at a time: the next
// is sent only after the previous one's answer has been delivered through tick; a pass that finds one
// still in flight drops its frames.
#pragma once

#include "capture/profiler/process_sampler.h"
#include "capture/profiler/profiling_data.h"

#include <corvanta/corvanta.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

    // Runs one upload pass now (what the upload thread does every period).
    void upload_pass();
    // The answer to an upload has been delivered.
    void on_profiling_uploaded();

    std::size_t collected_frames() const;
    bool is_upload_in_flight() const { return in_flight_.load(); }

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
    std::atomic<bool> in_flight_{false};
};

} // namespace corvanta::profiler
