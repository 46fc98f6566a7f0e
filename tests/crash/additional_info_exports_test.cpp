/*
 * Checks the exported additional-information calls against the shared-memory manager singleton.
 * With the manager reset, the calls report it missing; with one made by instance(), they pass
 * names and values on to its store, which is read back through additional_info_json. Each test
 * resets the singleton at its end so that the next test finds none.
 */
#include <corvanta/corvanta.h>

#include <gtest/gtest.h>

#include "capture/shared_mem_manager.h"
#include "core/singleton.h"

namespace corvanta {
namespace {

using manager = singleton<shared_mem::windows_impl>;

TEST(additional_info_exports, without_the_manager_report_it_missing)
{
    manager::reset();
    EXPECT_EQ(update_additional_info("a", "1"), error::code::shared_memory_missing);
    EXPECT_EQ(delete_additional_info_field("a"), error::code::shared_memory_missing);
    EXPECT_EQ(empty_additional_info(), error::code::shared_memory_missing);
    EXPECT_STREQ(get_additional_info_value("a"), "");
}

TEST(additional_info_exports, forward_to_the_store_and_hide_its_codes)
{
    const auto shared_memory = manager::instance();
    EXPECT_EQ(update_additional_info("a", "1"), error::code::ok);
    EXPECT_EQ(update_additional_info("b", "2"), error::code::ok);
    EXPECT_STREQ(get_additional_info_value("a"), "1");
    EXPECT_EQ(delete_additional_info_field("a"), error::code::ok);
    // Deleting a name that is already gone still answers ok here, although the store itself
    // reports additional_info_key_missing for it.
    EXPECT_EQ(delete_additional_info_field("a"), error::code::ok);
    EXPECT_EQ(shared_memory->additional_info_json(), R"({"b":"2"})");
    EXPECT_EQ(empty_additional_info(), error::code::ok);
    EXPECT_EQ(shared_memory->additional_info_json(), "{}");
    manager::reset();
}

TEST(additional_info_exports, null_texts_are_refused_without_change)
{
    const auto shared_memory = manager::instance();
    update_additional_info("a", "1");
    EXPECT_EQ(update_additional_info(nullptr, "x"), error::code::argument_missing);
    EXPECT_EQ(update_additional_info("a", nullptr), error::code::argument_missing);
    EXPECT_EQ(delete_additional_info_field(nullptr), error::code::argument_missing);
    EXPECT_STREQ(get_additional_info_value(nullptr), "");
    // This JSON check shows that none of the refused calls touched the stored field.
    EXPECT_EQ(shared_memory->additional_info_json(), R"({"a":"1"})");
    manager::reset();
}

} // namespace
} // namespace corvanta
