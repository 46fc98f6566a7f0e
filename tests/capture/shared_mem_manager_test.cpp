/*
 * Tests windows_impl, which creates a block under a unique name and writes fields into it, by
 * reading that block through peer_view, a second mapping opened by name as the helper would open
 * it. The tests cover a fresh block, one block per manager, text length limits, scalar and key
 * writers, which fields a suspend and resume clear, and what destroying the manager does to a
 * helper that keeps its mapping.
 */
#include "capture/shared_mem_manager.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace corvanta::shared_mem {
namespace {

using error::code;

// The block as another process sees it: opened by name through a mapping of its own.
class peer_view {
public:
    // The view is mapped only if opening succeeded, so ok() is false when either step fails.
    explicit peer_view(const std::string& name)
    {
        platform::shared_memory_status status;
        mapping_ = platform::shared_memory_mapping::open_existing(name, sizeof(helper_shared_block), status);
        if (mapping_) {
            view_ = platform::shared_memory_view::map(mapping_, sizeof(helper_shared_block), status);
        }
    }
    bool ok() const { return static_cast<bool>(view_); }
    // Only valid when ok() is true.
    helper_shared_block& block() const { return *static_cast<helper_shared_block*>(view_.data()); }
    const unsigned char* bytes() const { return static_cast<const unsigned char*>(view_.data()); }

private:
    platform::shared_memory_mapping mapping_;
    platform::shared_memory_view view_;
};

class shared_mem_manager : public ::testing::Test {
protected:
    // Members initialise in declaration order: the manager creates its block before peer opens it,
    // and block then refers into peer's view.
    windows_impl manager;
    peer_view peer{manager.name()};
    helper_shared_block& block = peer.block();
};

TEST_F(shared_mem_manager, a_fresh_block_is_active_and_otherwise_zero)
{
    ASSERT_TRUE(peer.ok());
    // Byte 0 is the active flag; every other byte of a new block is zero.
    EXPECT_EQ(peer.bytes()[0], 1);
    for (std::size_t i = 1; i < sizeof(helper_shared_block); ++i) {
        ASSERT_EQ(peer.bytes()[i], 0) << "byte " << i;
    }
    // The name is the fixed prefix followed by 32 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(manager.name(), std::regex("corvanta_shared_mem_[0-9a-f]{32}")));
    EXPECT_FALSE(manager.is_inactive());
    EXPECT_FALSE(manager.is_recording());
    EXPECT_FALSE(manager.is_monitoring());
    EXPECT_FALSE(manager.is_helper_alive());
}

TEST_F(shared_mem_manager, every_manager_gets_a_block_of_its_own)
{
    windows_impl second;
    EXPECT_NE(second.name(), manager.name());
    second.signal_crash();
    // The second manager's crash signal lands in its own block, not in the one peer watches.
    EXPECT_EQ(block.crash_signalled, 0);
}

TEST_F(shared_mem_manager, texts_are_stored_up_to_their_limit_and_refused_beyond)
{
    const std::string folder(199, 'f');
    // 199 characters fit and 200 are refused; a refused write leaves the stored text as it was.
    EXPECT_EQ(manager.set_crash_folder(folder), code::ok);
    EXPECT_EQ(read_text(block.crash_folder), folder);
    EXPECT_EQ(manager.set_crash_folder(std::string(200, 'g')), code::argument_out_of_range);
    EXPECT_EQ(read_text(block.crash_folder), folder);

    const std::string texture(99, 't');
    // Texture names fit up to 99 characters, and an empty name counts as missing rather than out
    // of range.
    EXPECT_EQ(manager.set_d3d12_texture_name(texture), code::ok);
    EXPECT_EQ(read_text(block.texture_name), texture);
    EXPECT_EQ(manager.set_d3d12_texture_name(std::string(100, 'u')), code::argument_out_of_range);
    EXPECT_EQ(manager.set_d3d12_texture_name(""), code::argument_missing);
    EXPECT_EQ(read_text(block.texture_name), texture);
}

TEST_F(shared_mem_manager, scalar_writers_reach_the_other_side)
{
    // A zero handle counts as missing, and is_recording() is true only while a handle is stored.
    EXPECT_EQ(manager.set_texture_handle(0), code::argument_missing);
    EXPECT_FALSE(manager.is_recording());
    EXPECT_EQ(manager.set_texture_handle(0x1234'5678'9abc'def0), code::ok);
    EXPECT_EQ(load_acquire(block.texture_handle), 0x1234'5678'9abc'def0u);
    EXPECT_TRUE(manager.is_recording());
    EXPECT_EQ(manager.clear_texture_handle(), code::ok);
    EXPECT_FALSE(manager.is_recording());

    manager.set_gpu_device_id(0x2504);
    manager.set_store_crash_video(1);
    manager.signal_resolution_change();
    manager.signal_crash();
    EXPECT_EQ(load_acquire(block.gpu_device_id), 0x2504u);
    EXPECT_EQ(load_acquire(block.store_crash_video), 1);
    EXPECT_EQ(load_acquire(block.resolution_changed), 1);
    EXPECT_EQ(load_acquire(block.crash_signalled), 1);

    EXPECT_FALSE(manager.is_helper_done());
    // Written from the peer's side, read back through the manager.
    store_release(block.helper_done, 1);
    EXPECT_TRUE(manager.is_helper_done());
}

TEST_F(shared_mem_manager, key_names_need_a_count_and_are_cut_to_their_slot)
{
    // Names are refused until a count is set; counts go up to 64 and indexes up to 63.
    EXPECT_EQ(manager.set_key_name(0, "W"), code::argument_out_of_range);
    EXPECT_EQ(block.key_names[0][0], '\0');
    EXPECT_EQ(manager.set_key_count(65), code::argument_out_of_range);
    EXPECT_EQ(block.key_count, 0);

    ASSERT_EQ(manager.set_key_count(64), code::ok);
    EXPECT_EQ(manager.set_key_name(0, nullptr), code::argument_missing);
    EXPECT_EQ(manager.set_key_name(64, "beyond"), code::argument_out_of_range);

    std::memset(block.key_names[1], 'x', sizeof block.key_names[1]);
    EXPECT_EQ(manager.set_key_name(1, ""), code::ok);
    // "undefined" and its NUL cover bytes 0 to 9, so the 'x' at byte 10 shows nothing more was
    // written.
    EXPECT_STREQ(block.key_names[1], "undefined");
    EXPECT_EQ(block.key_names[1][10], 'x') << "bytes after the NUL are left as they were";

    const std::string long_name(300, 'k');
    EXPECT_EQ(manager.set_key_name(63, long_name.c_str()), code::ok);
    // The name is cut to 255 characters, and the slot's last byte holds the NUL.
    EXPECT_EQ(read_text(block.key_names[63]), long_name.substr(0, 255));
    EXPECT_EQ(block.key_names[63][255], '\0');
}

TEST_F(shared_mem_manager, key_bits_follow_presses_and_releases)
{
    EXPECT_EQ(manager.press_key(0), code::ok);
    EXPECT_EQ(manager.press_key(63), code::ok);
    // Key n sets bit n, so keys 0 and 63 give the lowest and highest bits.
    EXPECT_EQ(load_acquire(block.key_state), (std::uint64_t{1} << 63) | 1u);
    EXPECT_EQ(manager.release_key(0), code::ok);
    EXPECT_EQ(manager.press_key(64), code::argument_out_of_range);
    EXPECT_EQ(manager.release_key(70), code::argument_out_of_range);
    // Out-of-range keys are refused and leave the bits unchanged.
    EXPECT_EQ(load_acquire(block.key_state), std::uint64_t{1} << 63);
}

TEST_F(shared_mem_manager, resume_clears_the_session_fields_and_keeps_the_rest)
{
    manager.set_key_count(2);
    manager.set_key_name(0, "Jump");
    manager.press_key(5);
    manager.set_texture_handle(42);
    manager.set_d3d12_texture_name("d3d12-name");
    manager.set_crash_folder("crashes/abc0001");
    manager.set_gpu_device_id(7);
    manager.set_adapter_luid(0x1'00002000);
    manager.set_store_crash_video(1);
    manager.signal_resolution_change();
    manager.signal_crash();
    store_release(block.helper_done, 1);
    store_release(block.stop_request, 1);
    store_release(block.frames_held, 50);
    store_release(block.key_ring_index, 9);

    EXPECT_EQ(manager.suspend(), code::ok);
    EXPECT_EQ(block.active, 0);
    EXPECT_TRUE(manager.is_inactive());
    EXPECT_EQ(manager.resume(), code::ok);

    EXPECT_EQ(block.active, 1);
    // Stop, crash, helper-done and key count are session fields and go back to zero.
    for (auto field : {block.stop_request, block.crash_signalled, block.helper_done, block.key_count}) {
        EXPECT_EQ(field, 0);
    }
    EXPECT_EQ(block.texture_handle, 0u);
    EXPECT_EQ(block.key_state, 0u);
    EXPECT_EQ(block.frames_held, 0);
    EXPECT_EQ(block.key_ring_index, 0);
    // Key names, texture name, crash folder, device id, crash video setting and the resolution
    // flag survive the resume.
    EXPECT_STREQ(block.key_names[0], "Jump");
    EXPECT_STREQ(block.texture_name, "d3d12-name");
    EXPECT_STREQ(block.crash_folder, "crashes/abc0001");
    EXPECT_EQ(block.gpu_device_id, 7u);
    // The recorder publishes its adapter only when it makes its texture, which a resume does not redo.
    EXPECT_EQ(block.adapter_luid, 0x1'00002000u);
    EXPECT_EQ(block.store_crash_video, 1);
    EXPECT_EQ(block.resolution_changed, 1);
}

TEST(shared_mem_manager_lifetime, destruction_deactivates_the_block_for_a_helper_that_keeps_it_mapped)
{
    auto manager = std::make_unique<windows_impl>();
    peer_view helper(manager->name());
    ASSERT_TRUE(helper.ok());
    const auto name = manager->name();
    manager.reset();
    // Destroying the manager clears active even though the peer still maps the block.
    EXPECT_EQ(load_acquire(helper.block().active), 0);
#if defined(_WIN32)
    // A Windows mapping keeps its name while any process holds it: here the helper does.
    EXPECT_TRUE(peer_view(name).ok());
#else
    // Here the name is removed with its manager, even while the view is still mapped.
    EXPECT_FALSE(peer_view(name).ok()) << "the name is gone with its manager";
#endif
}

} // namespace
} // namespace corvanta::shared_mem
