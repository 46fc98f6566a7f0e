// How far a backend answer is read: the bounds that keep a hostile body from costing the game more
// than a small, fixed amount.
#include "backend/records/json_members.h"
#include "backend/records/response_records.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta {
namespace {

using http_comm::from_json;

// Joins count copies of item with commas and no trailing comma; a count of 0 gives an empty
// string.
std::string repeated(const std::string& item, std::size_t count)
{
    std::string list;
    for (std::size_t index = 0; index < count; ++index) {
        list += (index == 0 ? "" : ",") + item;
    }
    return list;
}

// Numbers each symbol s0, s1 and so on, so the test can tell which entries were kept.
std::string symbol_list(std::size_t count)
{
    std::string list;
    for (std::size_t index = 0; index < count; ++index) {
        list += std::string(index == 0 ? "" : ",") + R"({"symbol_name":"s)" + std::to_string(index) + R"("})";
    }
    return list;
}

TEST(json_bounds, long_lists_keep_their_first_entries_and_the_rest_of_the_answer_is_read)
{
    // Both lists overflow the bound, and session_id comes after them, so reading it shows that
    // parsing continues past dropped entries.
    const auto record = from_json<types::session_created_info>(
        R"({"game_symbols":[)" + symbol_list(max_json_entries + 500) + R"(],"game_variables":[)" +
        repeated("7", 3 * max_json_entries) + R"(],"session_id":"after"})");
    ASSERT_EQ(record.game_symbols.size(), max_json_entries);
    EXPECT_EQ(record.game_symbols.front().symbol_name, "s0");
    EXPECT_EQ(record.game_symbols.back().symbol_name, "s" + std::to_string(max_json_entries - 1));
    EXPECT_EQ(record.game_variables.size(), max_json_entries);
    EXPECT_EQ(record.session_id, "after");

    // Three nested lists, each twice the bound long; the third still keeps max_json_entries files,
    // so the bound is per list, and the member after them is still read.
    const auto release = from_json<types::release_json>(
        R"({"sdk":{"other":[)" + repeated(R"({"files":[)" + repeated("{}", 2 * max_json_entries) + "]}", 3) +
        R"(],"latest":{"version":"2.0"}}})");
    ASSERT_EQ(release.sdk.other.size(), 3u);
    EXPECT_EQ(release.sdk.other[2].files.size(), max_json_entries);
    EXPECT_EQ(release.sdk.latest.version, "2.0");
}

TEST(json_bounds, members_past_an_objects_first_entries_are_left_out)
{
    const auto members = [](std::size_t count) {
        std::string list;
        for (std::size_t index = 0; index < count; ++index) {
            // Every junk member's value is an array holding an object, so the members to be
            // skipped carry nesting of their own.
            list += R"("junk)" + std::to_string(index) + R"(":[1,{"a":2}],)";
        }
        return list;
    };
    const auto fps_after = [&](std::size_t junk) {
        return from_json<types::session_created_info>(R"({"configurations":{)" + members(junk) + R"("fps":30}})")
            .configurations.fps;
    };
    // With max_json_entries - 1 junk members, fps is the last member kept; with one more junk
    // member it falls past the bound and stays 0.
    EXPECT_EQ(fps_after(max_json_entries - 1), 30u);
    EXPECT_EQ(fps_after(max_json_entries), 0u);
    // A left-out member's value, however nested, does not shift the members that follow its object.
    const auto record = from_json<types::session_created_info>(
        R"({"configurations":{)" + members(max_json_entries) + R"("fps":{"x":[[1]]}},"session_id":"s"})");
    // session_id follows configurations, whose left-out fps holds nested arrays, and is still
    // read.
    EXPECT_EQ(record.session_id, "s");
}

TEST(json_bounds, a_body_beyond_a_bound_reads_as_one_that_does_not_parse)
{
    // Leaves 100 bytes under the text bound, so adding another 200-byte text crosses it.
    const std::string kept_text(max_json_text_bytes - 100, 'x');
    struct row {
        const char* name;
        std::string junk; // the value of a member that no record reads
        bool read;
    };
    // Each pair of rows differs only just past a bound: one more bracket level, 66 inner arrays
    // instead of 60, or a second text; texts in left-out elements do not count toward the text
    // bound.
    const row rows[] = {
        {"deepest nesting", std::string(max_json_depth - 1, '[') + std::string(max_json_depth - 1, ']'), true},
        {"one level deeper", std::string(max_json_depth, '[') + std::string(max_json_depth, ']'), false},
        {"one level deeper in a left-out element",
         "[" + repeated("0", max_json_entries) + "," + std::string(max_json_depth - 1, '[') +
             std::string(max_json_depth - 1, ']') + "]",
         false},
        {"values within the bound", "[" + repeated("[" + repeated("0", 1000) + "]", 60) + "]", true},
        {"values past the bound", "[" + repeated("[" + repeated("0", 1000) + "]", 66) + "]", false},
        {"texts within the bound", "\"" + kept_text + "\"", true},
        {"texts past the bound", "[\"" + kept_text + "\",\"" + std::string(200, 'y') + "\"]", false},
        {"long texts in left-out elements", "[" + repeated("0", max_json_entries) + ",\"" + kept_text + "\",\"" +
                                                kept_text + "\"]",
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto record =
            from_json<types::session_created_info>(R"({"session_id":"s","junk":)" + r.junk + R"(,"pdb_age":3})");
        // A body past any bound gives an empty record, as a body that does not parse does: empty
        // session_id and a pdb_age of 0.
        EXPECT_EQ(record.session_id, r.read ? "s" : "");
        EXPECT_EQ(record.pdb_age, r.read ? 3u : 0u);
    }
}

} // namespace
} // namespace corvanta
