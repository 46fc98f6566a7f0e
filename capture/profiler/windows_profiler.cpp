/*
 * Runs the profiler. The game thread appends frames through update_basic_data, reading the CPU and
 * memory figures the sampler thread keeps fresh. The upload thread wakes once per upload period to
 * send the record and begin a new one. data_mutex_ guards the record and the upload bookkeeping,
 * while control_mutex_ guards only the uploading flag the thread waits on. An answer's callback
 * holds a weak pointer, so it reaches the profiler only while a shared_ptr still owns it, and
 * in_flight_ ties each answer to its own upload.
 */
#include "capture/profiler/windows_profiler.h"

#include "capture/profiler/profiling_upload.h"
#include "core/config.h"
#include "core/utilities.h"
#include "sysinfo/system_facts.h"

namespace corvanta::profiler {
namespace {

bool any_profiling_flag()
{
    return config::get(config::enable_cpu_profiling) || config::get(config::enable_gpu_profiling) ||
           config::get(config::enable_memory_profiling) || config::get(config::enable_battery_profiling);
}

} // namespace

windows_profiler::windows_profiler() : windows_profiler(std::chrono::milliseconds(1000), std::chrono::milliseconds(10000))
{
}

windows_profiler::windows_profiler(std::chrono::milliseconds sampling_period, std::chrono::milliseconds upload_period)
    : sampler_(query_logical_cpu_count(), sampling_period), upload_period_(upload_period)
{
}

windows_profiler::~windows_profiler()
{
    stop();
}

error::code windows_profiler::start(const std::string& session_id)
{
    {
        std::lock_guard lock(data_mutex_);
        record_.session_id = session_id;
        record_.tick_start = 0;
        record_.timestamp_start = utc_timestamp_ms();
        // An answer still awaited from an earlier run may never come (clear_pending_tasks drops it).
        in_flight_.store(no_upload);
    }
    if (any_profiling_flag()) {
        sampler_.start();
    }
    std::lock_guard lock(control_mutex_);
    // A second start while the thread runs only refreshes the session fields. A thread left over
    // from an earlier stop is joined before a new one is made, since assigning to a joinable
    // std::thread calls std::terminate.
    if (!uploading_) {
        if (upload_thread_.joinable()) {
            upload_thread_.join();
        }
        uploading_ = true;
        upload_thread_ = std::thread(&windows_profiler::upload_loop, this);
    }
    return error::code::ok;
}

error::code windows_profiler::stop()
{
    sampler_.stop();
    stop_upload_thread();
    std::lock_guard lock(data_mutex_);
    // The frames are cleared only after both threads have been joined, so no later pass sends
    // them.
    record_.frames.clear();
    return error::code::ok;
}

void windows_profiler::stop_upload_thread()
{
    {
        std::lock_guard lock(control_mutex_);
        uploading_ = false;
    }
    // The notify comes after the lock is released. Because upload_loop waits with a predicate, it
    // still sees the cleared flag even if the notify lands before its wait begins.
    wake_.notify_all();
    if (upload_thread_.joinable()) {
        upload_thread_.join();
    }
}

void windows_profiler::update_basic_data(float seconds, float gpu, float /*third*/)
{
    if (!any_profiling_flag()) {
        return;
    }

    profiling_frame frame;
    if (config::get(config::enable_cpu_profiling)) {
        frame.cpu = sampler_.cpu_percentage();
    }
    if (config::get(config::enable_memory_profiling)) {
        // Bytes are turned into KiB by a shift of 10: 5,242,880 bytes gives 5120.
        frame.memory = sampler_.working_set() >> 10;
    }
    if (config::get(config::enable_gpu_profiling)) {
        frame.gpu = gpu;
        frame.frametime = seconds * 1000;
    }
    std::lock_guard lock(data_mutex_);
    // Once the record is full, later frames are dropped until the next upload pass clears it.
    if (record_.frames.size() < max_collected_frames) {
        record_.frames.push_back(frame);
    }
}

void windows_profiler::upload_pass()
{
    std::lock_guard lock(data_mutex_);
    const auto now = std::chrono::steady_clock::now();
    // With the default ten-second period the limit is 60 x 10 s = 600 s. Past that the awaited
    // answer is given up on, and this pass may send again.
    if (in_flight_.load() != no_upload && now - in_flight_since_ > in_flight_limit * upload_period_) {
        in_flight_.store(no_upload);
    }
    if (in_flight_.load() == no_upload) {
        // Numbers start at 1, since no_upload is 0, and grow by one with each pass that sends.
        const std::uint64_t upload = ++last_upload_;
        in_flight_.store(upload);
        in_flight_since_ = now;
        std::weak_ptr<windows_profiler> self = weak_from_this();
        // The request is built from record_ while data_mutex_ is held, so update_basic_data waits
        // until the send call returns.
        const auto sent = send_submit_profiling_data(config::base_url, config::namespace_, config::game_version_id,
                                                     config::api_key, record_, [self, upload](const auto&) {
                                                         if (const auto profiler = self.lock()) {
                                                             profiler->on_profiling_uploaded(upload);
                                                         }
                                                     });
        // Only a queued upload gets an answer; one that could not be queued must not block the next.
        if (sent != error::code::ok) {
            on_profiling_uploaded(upload);
        }
    }
    if (any_profiling_flag()) {
        record_.frames.clear();
        record_.tick_start = 0;
    }
    record_.timestamp_start = utc_timestamp_ms();
}

void windows_profiler::on_profiling_uploaded(std::uint64_t upload)
{
    // in_flight_ is cleared only if it still holds this number: if the answer for upload 3 comes
    // after upload 4 was sent, 4 stays in flight.
    in_flight_.compare_exchange_strong(upload, no_upload);
}

std::size_t windows_profiler::collected_frames() const
{
    std::lock_guard lock(data_mutex_);
    return record_.frames.size();
}

void windows_profiler::upload_loop()
{
    std::unique_lock lock(control_mutex_);
    while (uploading_) {
        // wait_for returns true only when the predicate holds, that is when stop has cleared the
        // flag. A timeout returns false and leads to a pass.
        if (wake_.wait_for(lock, upload_period_, [this] { return !uploading_; })) {
            break;
        }
        // The lock is dropped for the pass, so stop can clear the flag without waiting for the
        // upload work to finish.
        lock.unlock();
        upload_pass();
        lock.lock();
    }
}

} // namespace corvanta::profiler
