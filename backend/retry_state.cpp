/*
 * Keeps one task's retry cycle. begin_first_send marks the first attempt, answer chooses between
 * final and retry, and advance adds waiting time until the delay is passed, then records the
 * resend. Each method except the constructor holds the one mutex.
 */
#include "backend/retry_state.h"

namespace corvanta::http_comm {

bool is_non_retryable_status(std::uint32_t status)
{
    // 503 % 400 = 103, so a 503 may be retried; 404 % 400 = 4 and 0 % 400 = 0 are final.
    return status % 400u < 100u;
}

retry_state::retry_state(std::int64_t first_interval_ms, std::int64_t max_interval_ms)
    : interval_ms_(first_interval_ms), max_interval_ms_(max_interval_ms)
{
}

void retry_state::set_id(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    id_ = id;
}

std::optional<std::uint64_t> retry_state::id() const
{
    std::lock_guard lock(mutex_);
    return id_;
}

bool retry_state::begin_first_send()
{
    std::lock_guard lock(mutex_);
    if (!id_ || attempts_ != 0 || done_) {
        return false;
    }
    attempts_ = 1;
    in_flight_ = true;
    return true;
}

bool retry_state::advance(std::int64_t elapsed_ms)
{
    std::lock_guard lock(mutex_);
    if (!id_ || in_flight_ || done_) {
        return false;
    }
    elapsed_ms_ += elapsed_ms;
    // Strictly more than the delay: with 1000 ms set, exactly 1000 ms waited still waits another
    // call.
    if (elapsed_ms_ <= interval_ms_) {
        return false;
    }
    in_flight_ = true;
    elapsed_ms_ = 0;
    ++attempts_;
    // Doubling is not clipped: the delay after 8000 ms is 16000 ms, only the next one falls to the cap.
    interval_ms_ = interval_ms_ < max_interval_ms_ ? interval_ms_ * 2 : max_interval_ms_;
    return true;
}

retry_state::verdict retry_state::answer(std::uint32_t status, std::uint32_t expected_status,
                                         std::uint32_t attempt_limit)
{
    std::lock_guard lock(mutex_);
    if (!in_flight_ || done_) {
        return verdict::stray;
    }
    in_flight_ = false;
    // With a limit of 3, a third 503 finds attempts_ equal to the limit and is final.
    if (status != expected_status && attempts_ < attempt_limit && !is_non_retryable_status(status)) {
        return verdict::retry;
    }
    done_ = true;
    return verdict::final_answer;
}

std::uint32_t retry_state::attempts() const
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

bool retry_state::done() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

} // namespace corvanta::http_comm
