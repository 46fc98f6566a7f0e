// The retry bookkeeping of one request task, kept consistent across the three threads that drive it
// (the sender, the retry scheduler and the transport's message reader) by one mutex per task.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace corvanta::http_comm {

// Statuses answered at once as final even while attempts remain: 0 (no answer), every 4xx, and every
// status whose remainder by 400 is below 100.
bool is_non_retryable_status(std::uint32_t status);

class retry_state {
public:
    enum class verdict { final_answer, retry, stray };

    retry_state(std::int64_t first_interval_ms, std::int64_t max_interval_ms);

    void set_id(std::uint64_t id);
    std::optional<std::uint64_t> id() const;

    // Records the first send; false when there is no id yet, a send was made already, or the task is done.
    bool begin_first_send();

    // Counts time waited for a retry; true when the delay is exceeded, the resend then already recorded
    // (attempt counted, timer reset, next delay computed) so its answer can never overtake it.
    bool advance(std::int64_t elapsed_ms);

    // Handles the answer to the outstanding send. `attempt_limit` is the most sends in all.
    verdict answer(std::uint32_t status, std::uint32_t expected_status, std::uint32_t attempt_limit);

    std::uint32_t attempts() const;
    bool done() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> id_;
    std::uint32_t attempts_ = 0;
    std::int64_t elapsed_ms_ = 0;
    std::int64_t interval_ms_;
    const std::int64_t max_interval_ms_;
    bool in_flight_ = true;
    bool done_ = false;
};

} // namespace corvanta::http_comm
