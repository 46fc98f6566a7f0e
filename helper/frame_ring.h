// The renderer's memory of the last seconds: a ring of GPU textures holding the newest converted frames
// and, beside it, a ring of key-state samples. Used only on the helper's main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "capture/helper_shared_block.h"
#include "helper/log.h"
#include "platform/com_ptr.h"

namespace corvanta::helper {

struct ring_capacities {
    std::int32_t frames = 0; // fps x video length
    std::int32_t keys = 0;   // kps x video length + 2
};

// The capacities for the renderer's settings (each at least 1); none when a count does not fit a signed
// 32-bit integer. The key ring has two samples more than the seconds hold, so that the samples it keeps
// reach back to the start of the video: the newest sample may lie up to one interval before the video's
// end, and the position at the write index is never part of the window.
std::optional<ring_capacities> capacities_for(std::uint16_t fps, std::uint16_t kps, std::uint16_t video_length);

template <class Texture>
class frame_ring {
public:
    explicit frame_ring(ring_capacities capacities)
        : frame_capacity_(static_cast<std::size_t>(capacities.frames)),
          key_samples_(static_cast<std::size_t>(capacities.keys), 0),
          key_times_(static_cast<std::size_t>(capacities.keys), 0)
    {
        slots_.reserve(frame_capacity_);
        frame_slots_.reserve(frame_capacity_);
    }

    // Back to filling with no texture; the key samples stay.
    void clear()
    {
        slots_.clear();
        slots_.reserve(frame_capacity_);
        frame_slots_.clear();
        write_index_ = 0;
    }

    std::size_t frame_capacity() const { return frame_capacity_; }
    std::size_t size() const { return slots_.size(); }
    bool is_full() const { return slots_.size() == frame_capacity_; }
    std::size_t write_index() const { return write_index_; }

    // Chooses the slot for the frame of `frame_slot` and returns its texture, which the renderer then
    // copies into. While filling, `fresh` is appended (without one nothing is stored and null comes back).
    // Once full, the slot at the write index is taken: `fresh`, when given, replaces its texture, otherwise
    // the slot keeps its texture to be overwritten. Raises the block's frames_held to the slot count.
    Texture* store(com_ptr<Texture> fresh, std::int64_t frame_slot, shared_mem::helper_shared_block& block)
    {
        if (!is_full()) {
            if (!fresh) {
                return nullptr;
            }
            slots_.push_back(std::move(fresh));
            frame_slots_.push_back(frame_slot);
        } else {
            if (fresh) {
                slots_[write_index_] = std::move(fresh);
            }
            frame_slots_[write_index_] = frame_slot;
            write_index_ = (write_index_ + 1) % slots_.size();
        }
        const auto n = slots_.size();
        const auto held = static_cast<std::int32_t>(n);
        if (shared_mem::load_acquire(block.frames_held) < held) {
            shared_mem::store_release(block.frames_held, held);
        }
        return slots_[(write_index_ + n - 1) % n].get();
    }

    // Position i of the capture order: oldest frame first once the ring is full.
    Texture* at_capture_position(std::size_t position) const
    {
        return slots_[(write_index_ + position) % slots_.size()].get();
    }

    // The frame slots of the held frames in capture order, oldest first.
    std::vector<std::int64_t> frame_slots() const
    {
        std::vector<std::int64_t> ordered;
        ordered.reserve(frame_slots_.size());
        for (std::size_t position = 0; position < frame_slots_.size(); ++position) {
            ordered.push_back(frame_slots_[(write_index_ + position) % frame_slots_.size()]);
        }
        return ordered;
    }

    // Gives up the texture at a position of the capture order: a frame saved needs no texture any more.
    void release_at_capture_position(std::size_t position)
    {
        slots_[(write_index_ + position) % slots_.size()].reset();
    }

    // Takes one sample of the block's key bits, labelled with the time it was taken (milliseconds since
    // the main loop's start); raises the block's key_ring_index to the write index.
    void push_key_state(shared_mem::helper_shared_block& block, std::int64_t time_ms)
    {
        const auto capacity = static_cast<std::int32_t>(key_samples_.size());
        key_samples_[static_cast<std::size_t>(key_write_index_)] = shared_mem::load_acquire(block.key_state);
        key_times_[static_cast<std::size_t>(key_write_index_)] = time_ms;
        key_write_index_ = (key_write_index_ + 1) % capacity;
        if (key_write_index_ == key_read_index_) {
            key_read_index_ = (key_read_index_ + 1) % capacity;
        }
        if (key_write_index_ > shared_mem::load_acquire(block.key_ring_index)) {
            shared_mem::store_release(block.key_ring_index, key_write_index_);
        }
    }

    std::span<const std::uint64_t> key_samples() const { return key_samples_; }
    std::span<const std::int64_t> key_times() const { return key_times_; }
    std::int32_t key_read_index() const { return key_read_index_; }
    std::int32_t key_write_index() const { return key_write_index_; }

private:
    std::size_t write_index_ = 0;
    std::size_t frame_capacity_;
    std::vector<com_ptr<Texture>> slots_;
    // The frame slot of each texture slot's frame.
    std::vector<std::int64_t> frame_slots_;
    std::vector<std::uint64_t> key_samples_;
    std::vector<std::int64_t> key_times_;
    std::int32_t key_read_index_ = 0;
    std::int32_t key_write_index_ = 0;
};

// A fresh ring for a renderer that starts, and the block's counters of any earlier ring cleared; fails
// with not_enough_memory when the ring cannot be had.
template <class Texture>
std::error_code make_frame_ring(ring_capacities capacities, shared_mem::helper_shared_block& block,
                                std::unique_ptr<frame_ring<Texture>>& ring)
{
    try {
        ring = std::make_unique<frame_ring<Texture>>(capacities);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
    shared_mem::store_release(block.frames_held, 0);
    shared_mem::store_release(block.key_ring_index, 0);
    return {};
}

// The store step of a renderer's update tick. `make_texture` fills in a new ring texture or returns the
// failure; it is asked while the ring fills and, with `new_texture_every_tick`, on every tick. A texture
// that cannot be made costs this tick's frame only: it is logged and null comes back, the ring unchanged.
template <class Texture, class MakeTexture>
Texture* store_frame(frame_ring<Texture>& ring, std::int64_t frame_slot, bool new_texture_every_tick,
                     shared_mem::helper_shared_block& block, MakeTexture&& make_texture)
{
    com_ptr<Texture> fresh;
    if (new_texture_every_tick || !ring.is_full()) {
        if (const std::error_code failure = make_texture(fresh); failure || !fresh) {
            log_error("Updating video buffer failed!");
            log_error("{}", failure.message());
            return nullptr;
        }
    }
    return ring.store(std::move(fresh), frame_slot, block);
}

} // namespace corvanta::helper
