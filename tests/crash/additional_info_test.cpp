/*
 * Tests the additional-information store on its own: an ordered set of name and value texts,
 * rendered as one JSON object, with value() handing out C strings. The tests pin down insertion
 * order, byte-exact names, JSON escaping and the lifetime of handed-out pointers. Under glibc they
 * also check that repeated updates do not grow the heap.
 */
#include "capture/additional_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>

namespace corvanta::shared_mem {
namespace {

TEST(additional_info_store, keeps_first_insertion_order_and_replaces_in_place)
{
    additional_info_store store;
    EXPECT_EQ(store.json(), "{}");
    EXPECT_EQ(store.update("A", "1"), error::code::ok);
    EXPECT_EQ(store.update("B", "2"), error::code::ok);
    // Updating an existing name replaces the value where it stands, so A stays first.
    EXPECT_EQ(store.update("A", "3"), error::code::ok);
    EXPECT_EQ(store.json(), R"({"A":"3","B":"2"})");
    EXPECT_STREQ(store.value("A"), "3");

    EXPECT_EQ(store.remove("A"), error::code::ok);
    EXPECT_EQ(store.json(), R"({"B":"2"})");
    // A second remove of the same name reports additional_info_key_missing and changes nothing.
    EXPECT_EQ(store.remove("A"), error::code::additional_info_key_missing);
    EXPECT_EQ(store.json(), R"({"B":"2"})");
}

TEST(additional_info_store, removing_keeps_the_order_of_the_others)
{
    additional_info_store store;
    for (const char* name : {"one", "two", "three", "four"})
        store.update(name, name);
    store.remove("two");
    EXPECT_EQ(store.json(), R"({"one":"one","three":"three","four":"four"})");
}

TEST(additional_info_store, names_are_compared_byte_for_byte)
{
    additional_info_store store;
    store.update("level", "a");
    store.update("Level", "b");
    EXPECT_EQ(store.json(), R"({"level":"a","Level":"b"})");
    // Lookup is byte-exact too: LEVEL matches neither member.
    EXPECT_STREQ(store.value("LEVEL"), "");
}

TEST(additional_info_store, escapes_what_json_requires_and_nothing_else)
{
    struct escape_case {
        std::string value;
        std::string written;
    };
    const escape_case cases[] = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\games\\log", R"(C:\\games\\log)"},
        {"a\nb", R"(a\nb)"},
        {"\b\t\f\r", R"(\b\t\f\r)"},
        {std::string("\x01\x1f\x0b", 3), R"(\u0001\u001F\u000B)"},
        {"/ and \x7f", "/ and \x7f"},
        {"caf\xc3\xa9 \xff\x80", "caf\xc3\xa9 \xff\x80"},
        {"", ""},
    };
    for (const auto& test : cases) {
        additional_info_store store;
        // The name holds a quote as well, so names are escaped just as values are; value() returns
        // the raw text, not the escaped form.
        store.update("k\"", test.value);
        EXPECT_EQ(store.json(), "{\"k\\\"\":\"" + test.written + "\"}") << test.written;
        EXPECT_EQ(std::string(store.value("k\"")), test.value);
    }
}

TEST(additional_info_store, handed_out_value_survives_changes_to_other_members)
{
    additional_info_store store;
    store.update("first", "f");
    store.update("second", "s");
    store.update("third", "t");
    // This pointer must stay valid while other members are removed, 200 more are added and a third
    // member is rewritten.
    const char* second = store.value("second");

    store.remove("first");
    for (int i = 0; i < 200; ++i)
        store.update("filler" + std::to_string(i), std::string(40, 'x'));
    store.update("third", "changed");

    EXPECT_STREQ(second, "s");
}

TEST(additional_info_store, clear_leaves_an_empty_object_that_takes_new_members)
{
    additional_info_store store;
    store.update("a", std::string(100000, 'a'));
    store.update("b", "2");
    EXPECT_EQ(store.clear(), error::code::ok);
    EXPECT_EQ(store.json(), "{}");
    EXPECT_STREQ(store.value("a"), "");
    store.update("c", "3");
    EXPECT_EQ(store.json(), R"({"c":"3"})");
}

#if defined(__GLIBC__)
TEST(additional_info_store, memory_follows_what_it_holds_when_one_field_is_updated_again_and_again)
{
    additional_info_store store;
    store.update("before", "b");
    store.update("field", std::string(64, 'a'));
    store.update("after", "c");
    const std::string values[] = {std::string(64, 'x'), std::string(64, 'y')};

    constexpr std::size_t updates = 100'000;
    // uordblks is the number of heap bytes in use; mallinfo2 exists only in glibc, which is why
    // the test is guarded.
    const auto held_before = mallinfo2().uordblks;
    for (std::size_t i = 0; i < updates; ++i)
        store.update("field", values[i % 2]);
    const auto held_after = mallinfo2().uordblks;

    // Keeping each old 64-byte value would add at least 64 bytes per update, so an average under
    // 1.0 means replaced values are given back.
    const double per_update = (static_cast<double>(held_after) - static_cast<double>(held_before)) / updates;
    std::printf("bytes held per update of a 64-byte value: %.2f\n", per_update);
    EXPECT_LT(per_update, 1.0);
    // The last update has i = 99999, which is odd, so values[1] is held, and the field keeps its
    // middle position.
    EXPECT_EQ(store.json(), R"({"before":"b","field":")" + values[1] + R"(","after":"c"})");
}
#endif

TEST(additional_info_store, missing_name_gives_an_empty_text)
{
    additional_info_store store;
    EXPECT_STREQ(store.value("nothing"), "");
    store.update("some", "thing");
    EXPECT_STREQ(store.value("nothing"), "");
}

} // namespace
} // namespace corvanta::shared_mem
