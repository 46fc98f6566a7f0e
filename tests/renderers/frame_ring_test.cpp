// The frame ring: slot order while filling and after wrapping, the counters it publishes in the block,
// the key ring's window, and a texture that cannot be made.
#include "helper/frame_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "helper/renderer_errors.h"
#include "video_fixture.h"

namespace corvanta::helper {
namespace {

// Counts its references like a COM texture, so the test sees what the ring holds and releases.
struct fake_texture {
    explicit fake_texture(int id) : id(id) {}
    void AddRef() { ++references; }
    void Release()
    {
        if (--references == 0) {
            ++released;
        }
    }
    int id;
    int references = 1;
    int released = 0;
};

class frame_ring_test : public ::testing::Test {
protected:
    // A fresh texture whose first reference the ring takes.
    com_ptr<fake_texture> make(int id)
    {
        textures.push_back(std::make_unique<fake_texture>(id));
        return com_ptr<fake_texture>::attach(textures.back().get());
    }

    std::vector<int> capture_order(const frame_ring<fake_texture>& ring)
    {
        std::vector<int> ids;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            ids.push_back(ring.at_capture_position(i)->id);
        }
        return ids;
    }

    std::vector<std::unique_ptr<fake_texture>> textures;
    shared_mem::helper_shared_block block{};
};

TEST_F(frame_ring_test, capacities_come_from_the_settings_and_refuse_what_does_not_fit)
{
    const auto usual = capacities_for(5, 4, 10);
    ASSERT_TRUE(usual);
    EXPECT_EQ(usual->frames, 50);
    EXPECT_EQ(usual->keys, 42); // two more, so that the kept samples reach back to the video's start
    EXPECT_TRUE(capacities_for(65535, 1, 32768)); // 2147450880
    EXPECT_FALSE(capacities_for(65535, 1, 32769));
    EXPECT_FALSE(capacities_for(1, 65535, 65535));
}

TEST_F(frame_ring_test, fills_in_order_then_replaces_the_oldest)
{
    frame_ring<fake_texture> ring({3, 1});
    EXPECT_EQ(ring.size(), 0u); // a capture now has no frames

    // Filling: each stored frame is appended and receives the copy. Frame slot 10 x id: slots between
    // were missed.
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(ring.store(make(id), 10 * id, block)->id, id);
        EXPECT_EQ(ring.write_index(), 0u);
        EXPECT_EQ(block.frames_held, id + 1);
    }
    EXPECT_EQ(capture_order(ring), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ring.frame_slots(), (std::vector<std::int64_t>{0, 10, 20}));

    // Full, reusing slots (Direct3D 11): slot 0 gets the copy, capture starts at slot 1.
    EXPECT_EQ(ring.store(nullptr, 21, block)->id, 0);
    EXPECT_EQ(ring.write_index(), 1u);
    EXPECT_EQ(capture_order(ring), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(ring.frame_slots(), (std::vector<std::int64_t>{10, 20, 21}));

    // Full, a new texture every tick (Direct3D 12): it takes the oldest slot, whose texture is released.
    auto* newest = ring.store(make(7), 30, block);
    EXPECT_EQ(newest->id, 7);
    EXPECT_EQ(textures[1]->released, 1);
    EXPECT_EQ(capture_order(ring), (std::vector<int>{2, 0, 7}));
    EXPECT_EQ(ring.frame_slots(), (std::vector<std::int64_t>{20, 21, 30}));
    EXPECT_EQ(block.frames_held, 3);
}

TEST_F(frame_ring_test, a_ring_of_one_always_replaces_slot_zero)
{
    frame_ring<fake_texture> ring({1, 1});
    ring.store(make(0), 0, block);
    EXPECT_EQ(ring.store(make(1), 1, block)->id, 1);
    EXPECT_EQ(ring.write_index(), 0u);
    EXPECT_EQ(textures[0]->released, 1);
    EXPECT_EQ(capture_order(ring), (std::vector<int>{1}));
}

TEST_F(frame_ring_test, frames_held_is_only_raised_and_clear_releases_the_textures)
{
    frame_ring<fake_texture> ring({4, 1});
    ring.store(make(0), 0, block);
    ring.store(make(1), 1, block);
    ring.clear();
    EXPECT_EQ(textures[0]->released, 1);
    EXPECT_EQ(textures[1]->released, 1);
    EXPECT_EQ(ring.size(), 0u);
    ring.store(make(2), 2, block);
    EXPECT_EQ(block.frames_held, 2); // never lowered while a renderer runs
}

TEST_F(frame_ring_test, a_texture_that_cannot_be_made_stores_nothing)
{
    frame_ring<fake_texture> ring({2, 2});
    ring.store(make(0), 0, block);
    const video_testing::log_capture log;
    auto* target = store_frame(ring, 2, false, block, [](com_ptr<fake_texture>&) {
        return make_error_code(dx11_renderer_error::FAILED_TO_CREATE_TEXTURE_2D);
    });
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.write_index(), 0u);
    EXPECT_EQ(block.frames_held, 1);
    // The failure and then its own text, the only description of it that reaches the log.
    EXPECT_EQ(log.text(), "[CorvantaHelper] [error] Updating video buffer failed!\n"
                          "[CorvantaHelper] [error] FAILED_TO_CREATE_TEXTURE_2D\n");

    // Once full, a renderer that reuses its slots does not need a new texture.
    ring.store(make(1), 3, block);
    bool asked = false;
    target = store_frame(ring, 4, false, block, [&](com_ptr<fake_texture>&) {
        asked = true;
        return std::error_code{};
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(target->id, 0);
}

TEST_F(frame_ring_test, key_ring_keeps_a_window_of_k_minus_one_samples_once_wrapped)
{
    constexpr int k = 6;
    frame_ring<fake_texture> ring({1, k});
    for (int sample = 0; sample < k + 3; ++sample) {
        block.key_state = 100 + sample;
        ring.push_key_state(block, 1000 + 10 * sample);
        if (sample < k - 1) {
            EXPECT_EQ(ring.key_read_index(), 0);
            EXPECT_EQ(block.key_ring_index, sample + 1);
        }
    }
    EXPECT_EQ(ring.key_write_index(), 3);
    EXPECT_EQ(ring.key_read_index(), 4);
    EXPECT_EQ(block.key_ring_index, k - 1);
    // The window runs from the read index, past the end, to just before the write index.
    const auto samples = ring.key_samples();
    const auto times = ring.key_times();
    std::vector<std::uint64_t> window;
    std::vector<std::int64_t> window_times;
    for (int i = ring.key_read_index(); i != ring.key_write_index(); i = (i + 1) % k) {
        window.push_back(samples[static_cast<std::size_t>(i)]);
        window_times.push_back(times[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(window, (std::vector<std::uint64_t>{104, 105, 106, 107, 108}));
    EXPECT_EQ(window_times, (std::vector<std::int64_t>{1040, 1050, 1060, 1070, 1080})) << "each sample keeps its time";
}

TEST_F(frame_ring_test, a_key_ring_of_one_stays_at_zero)
{
    frame_ring<fake_texture> ring({1, 1});
    for (int sample = 0; sample < 3; ++sample) {
        block.key_state = 1u << sample;
        ring.push_key_state(block, sample);
        EXPECT_EQ(ring.key_read_index(), 0);
        EXPECT_EQ(ring.key_write_index(), 0);
    }
    EXPECT_EQ(ring.key_samples()[0], 4u);
    EXPECT_EQ(block.key_ring_index, 0);
}

} // namespace
} // namespace corvanta::helper
