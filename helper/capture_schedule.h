// When the main loop captures: frames at the video's frame rate and key samples at their own rate, each
// on fixed slots of the helper's steady clock from the loop's start. A slot missed because a tick ran
// long is not captured late: the work is done once, at once, and the frame taken stands for the slots
// it missed (the crash save repeats it), so the video keeps the time of the key samples.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvanta::helper {

struct capture_work {
    bool frame = false;
    // The frame slot the frame is captured in, counted from 0 at the loop's start; set when `frame` is.
    std::int64_t frame_slot = 0;
    bool keys = false;
};

class capture_schedule {
public:
    using clock = std::chrono::steady_clock;

    // A rate of 0 is paced like 1 a second.
    capture_schedule(std::uint16_t fps, std::uint16_t kps, clock::time_point start);

    // What is due at `now`; each stream's due slot is taken and the stream moves past `now`.
    capture_work take_due(clock::time_point now);

    // The earliest slot not yet taken.
    clock::time_point next_due() const;

    // Whole milliseconds from the loop's start to `now`: the clock that frame slots and key samples share.
    std::int64_t milliseconds_since_start(clock::time_point now) const;

private:
    struct stream {
        std::int64_t rate;
        std::int64_t next_slot = 0;
    };
    clock::time_point slot_time(const stream& s) const;
    bool take(stream& s, clock::time_point now);

    clock::time_point start_;
    stream frames_;
    stream keys_;
};

} // namespace corvanta::helper
