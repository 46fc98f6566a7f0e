#include "capture/profiler/process_sampler.h"

namespace corvanta::profiler {

process_sampler::process_sampler(std::uint32_t logical_processors, std::chrono::milliseconds period)
    // A processor count that could not be read would divide by zero; one processor keeps the figure finite.
    : logical_processors_(logical_processors == 0 ? 1 : logical_processors), period_(period)
{
}

process_sampler::~process_sampler()
{
    stop();
}

void process_sampler::start()
{
    std::lock_guard lock(control_mutex_);
    if (sampling_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    sampling_ = true;
    thread_ = std::thread(&process_sampler::sample_loop, this);
}

void process_sampler::stop()
{
    {
        std::lock_guard lock(control_mutex_);
        sampling_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

float process_sampler::cpu_percentage() const
{
    std::lock_guard lock(sampler_mutex_);
    return cpu_percentage_;
}

std::uint64_t process_sampler::working_set() const
{
    std::lock_guard lock(sampler_mutex_);
    return working_set_;
}

void process_sampler::apply_times(const platform::process_times& times)
{
    const double cpu_time = static_cast<double>(times.user) / 1e9 + static_cast<double>(times.kernel) / 1e9;
    const double wall_time = static_cast<double>(times.now) / 1e9 - static_cast<double>(times.creation) / 1e9;

    std::lock_guard lock(sampler_mutex_);
    const double cpu_delta = cpu_time - last_cpu_time_;
    const double wall_delta = wall_time - last_wall_time_;
    // Without CPU time passing, the next sample measures over the longer interval. A wall clock that did
    // not move forward (set back by the user) gives no share rather than an infinite one.
    if (cpu_delta <= 0 || wall_delta <= 0) {
        return;
    }
    cpu_percentage_ = static_cast<float>(cpu_delta / wall_delta * 100) / static_cast<float>(logical_processors_);
    last_wall_time_ = wall_time;
    last_cpu_time_ = cpu_time;
}

void process_sampler::take_sample()
{
    if (const auto times = platform::current_process_times()) {
        apply_times(*times);
    }
    if (const auto bytes = platform::current_working_set()) {
        std::lock_guard lock(sampler_mutex_);
        working_set_ = *bytes;
    }
}

void process_sampler::sample_loop()
{
    std::unique_lock lock(control_mutex_);
    while (sampling_) {
        lock.unlock();
        take_sample();
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return !sampling_; });
    }
}

} // namespace corvanta::profiler
