#include "helper/source_encoder.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace corvanta::helper {

namespace {

struct positioned_frame {
    std::size_t position = 0;
    cpu_frame frame;
};

// One frame at a time from the reading thread to whichever encoder is free: the reader reads the next
// frame while one waits, and waits itself while the one it handed over has not been taken.
class frame_hand_over {
public:
    void put(positioned_frame item)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !waiting_; });
        waiting_ = std::move(item);
        changed_.notify_all();
    }

    // The next frame; none once the reader has finished and every frame was taken.
    std::optional<positioned_frame> take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.has_value() || finished_; });
        std::optional<positioned_frame> item = std::exchange(waiting_, std::nullopt);
        changed_.notify_all();
        return item;
    }

    void finish()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !waiting_; });
        finished_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<positioned_frame> waiting_;
    bool finished_ = false;
};

cpu_frame read_frame(const frame_source& source, std::size_t position)
{
    try {
        return source.read(position);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

source_encode_result encode_source(const frame_source& source, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t fps, std::size_t workers)
{
    source_encode_result result;
    result.frames.resize(source.count);
    frame_hand_over hand_over;
    auto encode_handed_over = [&] {
        while (auto item = hand_over.take()) {
            result.frames[item->position] = encode_frame(std::move(item->frame), width, height, fps, item->position);
        }
    };

    std::vector<std::jthread> pool;
    try {
        // Room first: once a thread runs, nothing may throw before the hand-over is finished.
        const std::size_t wanted = std::min(workers, source.count);
        pool.reserve(wanted);
        for (std::size_t i = 0; i < wanted; ++i) {
            pool.emplace_back(encode_handed_over);
        }
    } catch (const std::exception&) {
        // Fewer encoders, or none: the calling thread then encodes.
    }

    for (std::size_t position = source.count; position-- > 0;) {
        cpu_frame frame = read_frame(source, position);
        // A frame of fewer than 2 pixels is no picture: what a failed read-back leaves.
        if (frame.size() < 2) {
            ++result.unreadable;
        } else if (pool.empty()) {
            result.frames[position] = encode_frame(std::move(frame), width, height, fps, position);
        } else {
            hand_over.put({position, std::move(frame)});
        }
    }
    hand_over.finish();
    pool.clear(); // every encoder has stored its frame before the result leaves
    return result;
}

} // namespace corvanta::helper
