#include "helper/capture_schedule.h"

#include <algorithm>

namespace corvanta::helper {

namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;

} // namespace

capture_schedule::capture_schedule(std::uint16_t fps, std::uint16_t kps, clock::time_point start)
    : start_(start), frames_{std::max<std::int64_t>(fps, 1)}, keys_{std::max<std::int64_t>(kps, 1)}
{
}

capture_schedule::clock::time_point capture_schedule::slot_time(const stream& s) const
{
    // Slot n lies at n / rate seconds, computed whole so that the slots never drift.
    return start_ + std::chrono::nanoseconds(s.next_slot * ns_per_second / s.rate);
}

bool capture_schedule::take(stream& s, clock::time_point now)
{
    if (now < slot_time(s)) {
        return false;
    }
    const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
    // The first slot after now, past every slot that has gone by, missed ones included.
    s.next_slot = elapsed * s.rate / ns_per_second + 1;
    while (slot_time(s) <= now) {
        ++s.next_slot;
    }
    return true;
}

capture_work capture_schedule::take_due(clock::time_point now)
{
    capture_work work;
    work.frame = take(frames_, now);
    work.frame_slot = frames_.next_slot - 1;
    work.keys = take(keys_, now);
    return work;
}

capture_schedule::clock::time_point capture_schedule::next_due() const
{
    return std::min(slot_time(frames_), slot_time(keys_));
}

std::int64_t capture_schedule::milliseconds_since_start(clock::time_point now) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
}

} // namespace corvanta::helper
