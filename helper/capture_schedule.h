// When the main loop captures: frames at the video's frame rate and key samples at their own rate, each
// on fixed slots of the helper's steady clock from the loop's start. A slot missed because a tick ran
// long is not made up: the work is done once, at once, and the stream goes on from the next slot.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvanta::helper {

struct capture_work {
    bool frame = false;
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
