/*
 * Tests the generic walks and typed property readers over a fake provider. A walk starts
 * DxDiagInfo if needed and resolves a dotted path below the root or a given parent. It counts and
 * names the children, opens each one, runs an optional filter, and hands each kept child to a
 * builder. A provider failure logs one message: a failure on the whole list gives an empty result,
 * while a failure on one child skips just that child. The counters check that only the root
 * container stays held after a walk, even when a builder throws. The readers return a value only
 * when the stored type matches, and otherwise their default.
 */
#include "sysinfo/dxdiag_access.h"

#include "tests/sysinfo/fake_dxdiag.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvanta::iware::windxdiag {
namespace {

using testing_support::fake_counters;
using testing_support::fake_node;
using testing_support::fake_provider;
using testing_support::log_recorder;

// The walks hand each child to a builder; these tests build the child's "id" text.
std::string id_of(DxDiagInfo& info, container* child)
{
    // The builder used by most walks here, so each child's record is just its "id" text.
    return read_string_property(info, child, L"id");
}

// Builds root → Outer → List, with children named "0", "1", … in order, each holding its id; an
// empty ids vector gives a List with no children.
fake_node tree_with_list(const std::vector<std::wstring>& ids)
{
    fake_node root;
    auto& list = root.add(L"Outer").add(L"List");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list.add(std::to_wstring(i)).set(L"id", ids[i]);
    }
    return root;
}

class walk_test : public ::testing::Test {
protected:
    std::shared_ptr<fake_counters> counters = std::make_shared<fake_counters>();
    // Lives for the whole test, so it collects the messages of every walk the test runs.
    log_recorder log;
};

TEST_F(walk_test, builds_one_record_per_child_in_the_providers_order)
{
    DxDiagInfo info(fake_provider(tree_with_list({L"a", L"b", L"c"}), counters));
    // A null parent makes the path resolve from the root.
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Outer.List", nullptr, id_of),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(log.messages, std::vector<std::string>{"enumerate_devices: found 3 children"});
    // The list container and every child container are released once the walk returns.
    EXPECT_EQ(counters->live_containers, 1) << "only the root stays held";
}

TEST_F(walk_test, each_provider_failure_gives_an_empty_list_and_its_message)
{
    // The List exists, but its child count fails.
    fake_node uncountable = tree_with_list({L"a"});
    uncountable.children[0].children[0].count_fails = true;
    const struct {
        fake_node tree;
        const char* path;
        const char* message;
    } cases[] = {
        {tree_with_list({}), "Outer.List", "enumerate_devices: failed to find any child containers attached to root"},
        {uncountable, "Outer.List", "enumerate_devices: failed to find any child containers attached to root"},
        {tree_with_list({L"a"}), "Outer.Missing", "enumerate_devices: failed to find a container attached to root"},
    };
    // Each case's recorder replaces the fixture's callback, and its destructor clears the
    // callback, so each case sees only its own message.
    for (const auto& c : cases) {
        log_recorder case_log;
        DxDiagInfo info(fake_provider(c.tree, counters));
        // Widens each char on its own, which is enough because the paths are ASCII.
        const std::wstring path(c.path, c.path + std::char_traits<char>::length(c.path));
        EXPECT_TRUE(enumerate_devices<std::string>(info, path, nullptr, id_of).empty()) << c.path;
        // An empty list and a failed count log the same message, so zero children counts as a
        // failure; a missing path logs a different one.
        EXPECT_EQ(case_log.messages, std::vector<std::string>{c.message}) << c.path;
    }
}

TEST_F(walk_test, a_failed_start_is_tried_again_on_the_next_walk_and_never_after_success)
{
    // With one failed start, the first start yields no root.
    DxDiagInfo info(fake_provider(tree_with_list({L"a"}), counters, 1));
    // The failed start gives an empty result and a message, not an error.
    EXPECT_TRUE(enumerate_devices<std::string>(info, L"Outer.List", nullptr, id_of).empty());
    EXPECT_EQ(log.messages, std::vector<std::string>{"enumerate_devices: failed to initialise dxdiag_info"});
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Outer.List", nullptr, id_of), std::vector<std::string>{"a"});
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Outer.List", nullptr, id_of), std::vector<std::string>{"a"});
    // Two starts, not three: the root from the second start is kept and reused by the third walk.
    EXPECT_EQ(counters->starts, 2);
}

TEST_F(walk_test, children_that_cannot_be_named_or_opened_are_skipped_and_their_siblings_kept)
{
    auto tree = tree_with_list({L"a", L"b", L"c", L"d"});
    auto& list = tree.children[0].children[0];
    // b's name cannot be fetched, and c is named but cannot be opened; each logs its own message,
    // and the walk carries on to d.
    list.children[1].name_fails = true;
    list.children[2].open_fails = true;
    DxDiagInfo info(fake_provider(tree, counters));
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Outer.List", nullptr, id_of),
              (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(log.messages, (std::vector<std::string>{"enumerate_devices: found 4 children",
                                                      "enumerate_devices: failed to retrieve child container name",
                                                      "enumerate_devices: failed to find child container"}));
}

TEST_F(walk_test, the_filter_decides_which_children_are_built)
{
    DxDiagInfo info(fake_provider(tree_with_list({L"keep", L"drop", L"keep too"}), counters));
    int built = 0;
    // Counts builder calls, to show the builder runs only for children the filter keeps: 2 of 3.
    const builder<std::string> counting = [&](DxDiagInfo& i, container* c) {
        ++built;
        return id_of(i, c);
    };
    // rfind from position 0 matches only at the start, so this is a starts-with test, and "drop"
    // fails it.
    const filter starts_with_keep = [](DxDiagInfo& i, container* c) { return id_of(i, c).rfind("keep", 0) == 0; };
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Outer.List", nullptr, counting, starts_with_keep),
              (std::vector<std::string>{"keep", "keep too"}));
    EXPECT_EQ(built, 2);
}

TEST_F(walk_test, a_walk_below_a_given_parent_starts_there)
{
    fake_node root;
    auto& device = root.add(L"Devices").add(L"0");
    device.add(L"Drivers").add(L"0").set(L"id", std::wstring(L"driver.sys"));
    DxDiagInfo info(fake_provider(root, counters));
    // root() is used directly here, so the provider has to be started first.
    ASSERT_TRUE(info.initialise());
    const auto parent = info.root()->child(L"Devices.0");
    // "Drivers" resolves below Devices.0, not below the root.
    EXPECT_EQ(enumerate_devices<std::string>(info, L"Drivers", parent.get(), id_of),
              std::vector<std::string>{"driver.sys"});
}

TEST_F(walk_test, a_builder_that_throws_leaves_every_container_released)
{
    DxDiagInfo info(fake_provider(tree_with_list({L"a", L"b"}), counters));
    const builder<std::string> throwing = [](DxDiagInfo&, container*) -> std::string {
        throw std::runtime_error("builder failed");
    };
    EXPECT_THROW(enumerate_devices<std::string>(info, L"Outer.List", nullptr, throwing), std::runtime_error);
    // The throw unwinds through the walk, yet the list and child containers are still released,
    // leaving only the root.
    EXPECT_EQ(counters->live_containers, 1);
}

TEST_F(walk_test, device_children_skip_exactly_the_drivers_container)
{
    fake_node root;
    auto& device = root.add(L"Device");
    // Only the exact name "Drivers" is skipped; "Driver", "DriversX" and lowercase "drivers" are
    // kept. The child "1" has its name made unfetchable.
    for (const wchar_t* name : {L"Drivers", L"Driver", L"DriversX", L"drivers", L"1"}) {
        device.add(name).set(L"id", std::wstring(name));
    }
    device.children[4].name_fails = true;
    DxDiagInfo info(fake_provider(root, counters));
    ASSERT_TRUE(info.initialise());
    const auto parent = info.root()->child(L"Device");
    EXPECT_EQ(enumerate_children_devices<std::string>(info, parent.get(), id_of),
              (std::vector<std::string>{"Driver", "DriversX", "drivers"}));
    // Unlike enumerate_devices, this walk drops a child whose name fails without logging anything;
    // only the count line appears.
    EXPECT_EQ(log.messages, std::vector<std::string>{"enumerate_children_devices: found 5 children"});
}

TEST_F(walk_test, device_children_of_nothing_or_of_a_leaf_are_empty)
{
    fake_node root;
    root.add(L"Leaf");
    DxDiagInfo info(fake_provider(root, counters));
    // A null parent gives an empty result before any reading or logging.
    EXPECT_TRUE(enumerate_children_devices<std::string>(info, nullptr, id_of).empty());
    EXPECT_TRUE(log.messages.empty());
    ASSERT_TRUE(info.initialise());
    const auto leaf = info.root()->child(L"Leaf");
    // A leaf has zero children, which logs the same no-children message as a failed count.
    EXPECT_TRUE(enumerate_children_devices<std::string>(info, leaf.get(), id_of).empty());
    EXPECT_EQ(log.messages, std::vector<std::string>{
                                "enumerate_children_devices: failed to find any child containers attached to root"});
}

TEST(property_readers, take_only_values_of_their_own_type)
{
    fake_node root;
    root.add(L"Values")
        .set(L"flag", true)
        .set(L"signed", std::int32_t{-5})
        .set(L"unsigned", std::uint32_t{4000000000u})
        .set(L"text", std::wstring(L"Gr\u00fc\u00dfe \U0001F3AE"));
    DxDiagInfo info(fake_provider(root, std::make_shared<fake_counters>()));
    ASSERT_TRUE(info.initialise());
    const auto values = info.root()->child(L"Values");
    auto* c = values.get();

    EXPECT_TRUE(read_bool_property(info, c, L"flag"));
    EXPECT_EQ(read_int_property(info, c, L"signed"), -5);
    EXPECT_EQ(read_uint_property(info, c, L"unsigned"), 4000000000u);
    // The expected bytes are the UTF-8 form of the wide text, with the character outside the Basic
    // Multilingual Plane taking four bytes. The literal is split so that the "e" is not read as
    // part of the preceding hex escape.
    EXPECT_EQ(read_string_property(info, c, L"text"), "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xae");

    // Each reader, given another type's property or a missing one, returns its default.
    for (const wchar_t* other : {L"flag", L"signed", L"unsigned", L"text", L"missing"}) {
        const std::wstring name(other);
        if (name != L"flag") {
            EXPECT_FALSE(read_bool_property(info, c, name));
        }
        if (name != L"signed") {
            EXPECT_EQ(read_int_property(info, c, name), 0);
        }
        if (name != L"unsigned") {
            EXPECT_EQ(read_uint_property(info, c, name), 0u);
        }
        if (name != L"text") {
            EXPECT_EQ(read_string_property(info, c, name), "");
        }
    }
}

TEST(property_readers, keep_long_texts_whole_and_drop_invalid_ones)
{
    // 5000 characters must come back whole, not cut short.
    const std::wstring long_text(5000, L'x');
    std::wstring invalid = L"ab";
    invalid.push_back(static_cast<wchar_t>(0xD800)); // a lone surrogate
    fake_node root;
    root.add(L"Values").set(L"long", long_text).set(L"invalid", invalid).set(L"empty", std::wstring());
    DxDiagInfo info(fake_provider(root, std::make_shared<fake_counters>()));
    ASSERT_TRUE(info.initialise());
    const auto values = info.root()->child(L"Values");
    EXPECT_EQ(read_string_property(info, values.get(), L"long"), std::string(5000, 'x'));
    // A lone surrogate makes the conversion fail, and the whole text is dropped, not just the part
    // after "ab".
    EXPECT_EQ(read_string_property(info, values.get(), L"invalid"), "");
    EXPECT_EQ(read_string_property(info, values.get(), L"empty"), "");
}

TEST(property_readers, give_their_defaults_for_no_container)
{
    // No root is ever opened, and a null container makes each reader return its default.
    DxDiagInfo info([] { return std::unique_ptr<container>(); });
    EXPECT_FALSE(read_bool_property(info, nullptr, L"bAttached"));
    EXPECT_EQ(read_int_property(info, nullptr, L"lNumBytes"), 0);
    EXPECT_EQ(read_uint_property(info, nullptr, L"dwWidth"), 0u);
    EXPECT_EQ(read_string_property(info, nullptr, L"szName"), "");
}

} // namespace
} // namespace corvanta::iware::windxdiag
