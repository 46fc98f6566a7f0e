/*
 * Tests the key and suspend exports against the singleton windows_impl's shared block. One test
 * resets the singleton and checks that every export then reports shared_memory_missing. The
 * fixture takes the singleton's instance, opens its block again by name through a mapping of its
 * own, as another process would, and reads the fields directly to see what each export wrote.
 * TearDown resets the singleton, so every test starts with a new manager.
 */
#include "capture/shared_mem_manager.h"
#include "core/singleton.h"
#include "platform/shared_memory.h"

#include <corvanta/corvanta.h>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using error::code;
using manager = singleton<shared_mem::windows_impl>;

TEST(shared_memory_exports, report_a_missing_manager)
{
    manager::reset();
    EXPECT_EQ(suspend_shared_mem(), code::shared_memory_missing);
    EXPECT_EQ(continue_shared_mem(), code::shared_memory_missing);
    const char* names[] = {"W"};
    EXPECT_EQ(setup_key_input(names, 1), code::shared_memory_missing);
    EXPECT_EQ(update_key_input(1, true), code::shared_memory_missing);
}

class key_input_exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto shared_memory = manager::instance();
        // Opens and maps the full block size under the manager's name.
        mapping = platform::shared_memory_mapping::open_existing(shared_memory->name(), size, status);
        view = platform::shared_memory_view::map(mapping, size, status);
        ASSERT_TRUE(view);
    }
    void TearDown() override { manager::reset(); }

    shared_mem::helper_shared_block& block() const
    {
        // Valid only after SetUp has asserted that the view mapped.
        return *static_cast<shared_mem::helper_shared_block*>(view.data());
    }

    static constexpr std::size_t size = sizeof(shared_mem::helper_shared_block);
    platform::shared_memory_status status;
    platform::shared_memory_mapping mapping;
    platform::shared_memory_view view;
};

TEST_F(key_input_exports, setup_stores_names_and_hides_the_operations_codes)
{
    const std::string long_name(300, 'L');
    // An empty name is stored as "undefined", and a 300-character name is cut to 255 characters.
    const char* names[] = {"Jump", "", long_name.c_str()};
    EXPECT_EQ(setup_key_input(names, 3), code::ok);
    EXPECT_EQ(block().key_count, 3);
    EXPECT_STREQ(block().key_names[0], "Jump");
    EXPECT_STREQ(block().key_names[1], "undefined");
    EXPECT_EQ(shared_mem::read_text(block().key_names[2]), std::string(255, 'L'));
}

TEST_F(key_input_exports, setup_with_too_many_keys_changes_nothing)
{
    std::vector<std::string> texts(300, "K");
    std::vector<const char*> names;
    for (const auto& text : texts) {
        names.push_back(text.c_str());
    }
    // 65 and 300 both go past the 64 key slots: the export still reports ok but stores neither the
    // count nor any name.
    for (std::size_t count : {65, 300}) {
        EXPECT_EQ(setup_key_input(names.data(), count), code::ok) << count;
        EXPECT_EQ(block().key_count, 0) << count;
        EXPECT_EQ(block().key_names[0][0], '\0') << count;
    }
}

TEST_F(key_input_exports, setup_without_names_sets_only_the_count)
{
    // Null names set the key count and leave every name slot empty.
    EXPECT_EQ(setup_key_input(nullptr, 5), code::ok);
    EXPECT_EQ(block().key_count, 5);
    EXPECT_EQ(block().key_names[0][0], '\0');
}

TEST_F(key_input_exports, key_updates_set_bits_and_ignore_keys_beyond_63)
{
    // Keys 64 and 70 have no bit, yet the export reports ok; only bit 63 is set.
    EXPECT_EQ(update_key_input(63, true), code::ok);
    EXPECT_EQ(update_key_input(64, true), code::ok);
    EXPECT_EQ(update_key_input(70, false), code::ok);
    EXPECT_EQ(shared_mem::load_acquire(block().key_state), std::uint64_t{1} << 63);
    EXPECT_EQ(update_key_input(63, false), code::ok);
    EXPECT_EQ(shared_mem::load_acquire(block().key_state), 0u);
}

TEST_F(key_input_exports, suspend_and_continue_toggle_the_block)
{
    EXPECT_EQ(setup_key_input(nullptr, 4), code::ok);
    EXPECT_EQ(suspend_shared_mem(), code::ok);
    EXPECT_EQ(block().active, 0);
    EXPECT_EQ(continue_shared_mem(), code::ok);
    EXPECT_EQ(block().active, 1);
    // Resume clears the key count, so keys must be set up again.
    EXPECT_EQ(block().key_count, 0) << "keys must be set up again after a resume";
}

} // namespace
} // namespace corvanta
