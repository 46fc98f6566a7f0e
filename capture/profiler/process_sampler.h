// Samples the game process's CPU share and working set about once a second on a thread of its own.
#pragma once

#include "platform/process_usage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace corvanta::profiler {

class process_sampler {
public:
    process_sampler(std::uint32_t logical_processors, std::chrono::milliseconds period);
    ~process_sampler();
    process_sampler(const process_sampler&) = delete;
    process_sampler& operator=(const process_sampler&) = delete;

    // Starts the sampling thread unless it runs already; it samples at once, then once per period.
    void start();
    // Ends the thread and waits for it.
    void stop();

    float cpu_percentage() const;
    std::uint64_t working_set() const;

    // One sample's arithmetic: the CPU share of the whole machine since the last sample that saw CPU
    // time pass. Exposed so the rule can be checked with chosen times.
    void apply_times(const platform::process_times& times);

private:
    void take_sample();
    void sample_loop();

    const std::uint32_t logical_processors_;
    const std::chrono::milliseconds period_;

    mutable std::mutex sampler_mutex_; // the figures below
    std::uint64_t working_set_ = 0;
    float cpu_percentage_ = 0;
    double last_wall_time_ = 0; // units of 100 s, as the times are read
    double last_cpu_time_ = 0;

    std::mutex control_mutex_; // the flag the thread waits on
    std::condition_variable wake_;
    bool sampling_ = false;
    std::thread thread_;
};

} // namespace corvanta::profiler
