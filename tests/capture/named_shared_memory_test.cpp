#include "capture/helper_shared_block.h"
#include "core/utilities.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

using platform::shared_memory_failure;
using platform::shared_memory_mapping;
using platform::shared_memory_status;
using platform::shared_memory_view;

constexpr std::size_t block_size = sizeof(shared_mem::helper_shared_block);

std::string fresh_name()
{
    return "corvanta_test_" + make_guid_string(false);
}

TEST(named_shared_memory, creator_and_opener_see_the_same_bytes)
{
    const auto name = fresh_name();
    shared_memory_status status;
    auto created = shared_memory_mapping::create_exclusive(name, block_size, status);
    ASSERT_TRUE(created) << status.system_code;
    auto creator_view = shared_memory_view::map(created, block_size, status);
    ASSERT_TRUE(creator_view);
    auto& mine = *static_cast<shared_mem::helper_shared_block*>(creator_view.data());
    for (std::size_t i = 0; i < block_size; ++i) {
        ASSERT_EQ(static_cast<const unsigned char*>(creator_view.data())[i], 0) << "byte " << i;
    }

    auto opened = shared_memory_mapping::open_existing(name, block_size, status);
    ASSERT_TRUE(opened) << status.system_code;
    auto other_view = shared_memory_view::map(opened, block_size, status);
    ASSERT_TRUE(other_view);
    auto& theirs = *static_cast<shared_mem::helper_shared_block*>(other_view.data());

    std::strcpy(mine.crash_folder, "C:/crashes/abc0001");
    shared_mem::store_release(mine.crash_signalled, 1);
    shared_mem::store_release(mine.key_state, std::uint64_t{1} << 63);
    ASSERT_EQ(shared_mem::load_acquire(theirs.crash_signalled), 1);
    EXPECT_EQ(shared_mem::read_text(theirs.crash_folder), "C:/crashes/abc0001");
    EXPECT_EQ(shared_mem::load_acquire(theirs.key_state), std::uint64_t{1} << 63);

    shared_mem::store_release(theirs.helper_done, 1);
    EXPECT_EQ(shared_mem::load_acquire(mine.helper_done), 1);
}

TEST(named_shared_memory, a_name_in_use_is_never_shared)
{
    const auto name = fresh_name();
    shared_memory_status status;
    auto first = shared_memory_mapping::create_exclusive(name, block_size, status);
    ASSERT_TRUE(first);
    auto second = shared_memory_mapping::create_exclusive(name, block_size, status);
    EXPECT_FALSE(second);
    EXPECT_EQ(status.failure, shared_memory_failure::already_exists);
    EXPECT_NE(status.system_code, 0u);
}

TEST(named_shared_memory, opening_fails_cleanly)
{
    shared_memory_status status;
    auto missing = shared_memory_mapping::open_existing(fresh_name(), block_size, status);
    EXPECT_FALSE(missing);
    EXPECT_EQ(status.failure, shared_memory_failure::not_found);

    // A peer that made a smaller object must not make us touch pages past its end.
    const auto name = fresh_name();
    auto small = shared_memory_mapping::create_exclusive(name, 64, status);
    ASSERT_TRUE(small);
    auto too_small = shared_memory_mapping::open_existing(name, block_size, status);
#if defined(_WIN32)
    // Windows tells a mapping's size only through a view: the view is what gets refused.
    EXPECT_FALSE(shared_memory_view::map(too_small, block_size, status));
#else
    EXPECT_FALSE(too_small);
    EXPECT_EQ(status.failure, shared_memory_failure::too_small);
#endif

    // A name the system cannot take: empty, or (Linux) with a slash, which would name a path.
#if defined(_WIN32)
    for (const char* bad : {""}) {
#else
    for (const char* bad : {"", "has/slash"}) {
#endif
        auto refused = shared_memory_mapping::create_exclusive(bad, block_size, status);
        EXPECT_FALSE(refused) << bad;
        EXPECT_NE(status.failure, shared_memory_failure::none) << bad;
    }
}

TEST(named_shared_memory, closing_the_creator_removes_the_name_but_keeps_open_views)
{
    const auto name = fresh_name();
    shared_memory_status status;
    auto created = shared_memory_mapping::create_exclusive(name, block_size, status);
    auto opened = shared_memory_mapping::open_existing(name, block_size, status);
    auto view = shared_memory_view::map(opened, block_size, status);
    ASSERT_TRUE(created && opened && view);
    opened.close();
    created.close();

    auto late = shared_memory_mapping::open_existing(name, block_size, status);
    EXPECT_FALSE(late);
    static_cast<unsigned char*>(view.data())[block_size - 1] = 7;
    EXPECT_EQ(static_cast<unsigned char*>(view.data())[block_size - 1], 7);

    // The name is free again for a new creator.
    auto again = shared_memory_mapping::create_exclusive(name, block_size, status);
    EXPECT_TRUE(again);
}

} // namespace
} // namespace corvanta
