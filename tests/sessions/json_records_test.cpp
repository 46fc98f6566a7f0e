/*
 * Checks the JSON mapping of the backend records in both directions. to_json must write request
 * bodies with every member in a fixed order and with JSON string escaping. from_json must read
 * answer records leniently: a body that is unusable as a whole gives a default-constructed record,
 * while a member of the wrong kind gives only that field's default. Unknown members, deep nesting
 * within the limit and duplicate names are read past. The helpers session_body_with_fps and
 * expect_default are shared by the answer tests, and no test depends on another.
 */
#include "backend/records/json_members.h"
#include "backend/records/request_bodies.h"
#include "backend/records/response_records.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta {
namespace {

using http_comm::from_json;

std::string session_body_with_fps(const std::string& fps_json)
{
    // The value is pasted in raw, so any JSON token, valid or not, can be tried; for example "30"
    // gives {"configurations":{"fps":30}}.
    return R"({"configurations":{"fps":)" + fps_json + "}}";
}

TEST(json_request_bodies, empty_session_record_writes_every_member_in_order)
{
    // A value-initialised record still writes every member, strings as "" and memory as the bare
    // number 0. The expected text fixes the member order, so reordering the record's fields breaks
    // this test.
    EXPECT_EQ(to_json(new_session_info{}),
              R"({"build_id":"","country":"","computer_name":"","user_name":"","cpu":"","game_version_id":"",)"
              R"("gpu":"","gpu_driver":"","locale":"","memory":0,"operating_system":"","operating_version":"",)"
              R"("renderer":"","session_started_at":"","system_architecture":""})");
}

TEST(json_request_bodies, editor_record_has_no_build_id)
{
    // The editor body is the game body without build_id, so it starts at country. Memory is
    // written as an unquoted number even at 16777216.
    new_session_on_editor_info body;
    body.country = "";
    body.memory = 16777216;
    body.system_architecture = "x64";
    EXPECT_EQ(to_json(body),
              R"({"country":"","computer_name":"","user_name":"","cpu":"","game_version_id":"","gpu":"",)"
              R"("gpu_driver":"","locale":"","memory":16777216,"operating_system":"","operating_version":"",)"
              R"("renderer":"","session_started_at":"","system_architecture":"x64"})");
}

TEST(json_request_bodies, small_bodies)
{
    // Aggregate order decides where each string lands: for session_metadata_info the three values
    // go to session_id, filename and type, in that written order.
    EXPECT_EQ(to_json(session_metadata_info{"s-1", "log.txt", "log"}),
              R"({"session_id":"s-1","filename":"log.txt","type":"log"})");
    // The space inside the value is copied as is, because only quotes, backslashes and control
    // bytes are escaped.
    EXPECT_EQ(to_json(external_user_id_info{"player 7"}), R"({"external_user_id":"player 7"})");
    EXPECT_EQ(to_json(distribution_platform_name_info{"steam"}), R"({"distribution_platform_name":"steam"})");
}

TEST(json_request_bodies, strings_are_escaped_and_other_bytes_copied)
{
    // The input mixes a quote, a backslash followed by n, a real newline, a control byte, a slash,
    // bytes from 0x7f up and an embedded NUL. The NUL is appended as std::string(1, '\0') because
    // a literal would end there.
    const std::string value = std::string("q\"b\\n\nx\x01/\x7f\xc3\xa9\xff") + std::string(1, '\0') + "z";
    EXPECT_EQ(to_json(external_user_id_info{value}),
              "{\"external_user_id\":\"q\\\"b\\\\n\\nx\\u0001/\x7f\xc3\xa9\xff\\u0000z\"}");
    EXPECT_EQ(to_json(external_user_id_info{"\b\t\f\r\x1f"}), R"({"external_user_id":"\b\t\f\r\u001F"})");
}

TEST(json_session_answer, full_answer_is_read)
{
    // Besides every known member, the body has an unknown member with nested arrays. That member
    // must be skipped without disturbing the members around it.
    const auto record = from_json<types::session_created_info>(R"({
        "session_id": "abc-123",
        "pdb_age": 3, "pdb_guid": "G", "public_module": "game.exe",
        "configurations": {"fps": 30, "kps": 20, "total_seconds": 15, "subtitle": "key_name",
            "enable_microprofile": true, "enable_crashreporter": true, "store_dxdiag": false,
            "store_crash_video": true, "enable_cpu_profiling": true, "enable_gpu_profiling": false,
            "enable_memory_profiling": true, "enable_battery_profiling": true},
        "game_symbols": [{"module_id": "m", "relative_address": 4096, "symbol_name": "main"}],
        "game_variables": [{"relative_address": 8, "size": 4, "variable_name": "hp"}],
        "unknown": {"nested": [1, 2, 3]}
    })");
    EXPECT_EQ(record.session_id, "abc-123");
    EXPECT_EQ(record.pdb_age, 3u);
    EXPECT_EQ(record.pdb_guid, "G");
    EXPECT_EQ(record.public_module, "game.exe");
    const auto& c = record.configurations;
    EXPECT_EQ(c.fps, 30u);
    EXPECT_EQ(c.kps, 20u);
    EXPECT_EQ(c.total_seconds, 15u);
    EXPECT_EQ(c.subtitle, "key_name");
    EXPECT_TRUE(c.enable_microprofile);
    EXPECT_TRUE(c.enable_crashreporter);
    EXPECT_FALSE(c.store_dxdiag);
    EXPECT_TRUE(c.store_crash_video);
    EXPECT_TRUE(c.enable_cpu_profiling);
    EXPECT_FALSE(c.enable_gpu_profiling);
    EXPECT_TRUE(c.enable_memory_profiling);
    EXPECT_TRUE(c.enable_battery_profiling);
    ASSERT_EQ(record.game_symbols.size(), 1u);
    EXPECT_EQ(record.game_symbols[0].module_id, "m");
    EXPECT_EQ(record.game_symbols[0].relative_address, 4096u);
    EXPECT_EQ(record.game_symbols[0].symbol_name, "main");
    ASSERT_EQ(record.game_variables.size(), 1u);
    EXPECT_EQ(record.game_variables[0].relative_address, 8u);
    EXPECT_EQ(record.game_variables[0].size, 4u);
    EXPECT_EQ(record.game_variables[0].variable_name, "hp");
}

// Samples strings, vectors, numbers and a flag, at top level and inside configurations, to confirm
// that a failed read leaves value-initialised fields rather than partial data.
void expect_default(const types::session_created_info& record)
{
    EXPECT_TRUE(record.session_id.empty());
    EXPECT_TRUE(record.game_symbols.empty());
    EXPECT_TRUE(record.game_variables.empty());
    EXPECT_EQ(record.pdb_age, 0u);
    EXPECT_EQ(record.configurations.fps, 0u);
    EXPECT_EQ(record.configurations.total_seconds, 0u);
    EXPECT_TRUE(record.configurations.subtitle.empty());
    EXPECT_FALSE(record.configurations.store_crash_video);
}

TEST(json_session_answer, unusable_bodies_give_the_default_record)
{
    // There are 200000 open brackets, first unclosed and then closed, and 100000 nested objects.
    // Each lies far beyond max_json_depth and must give the default record without being followed
    // to the bottom.
    const std::string deep_open(200000, '[');
    std::string deep_closed = deep_open + std::string(200000, ']');
    std::string deep_objects;
    for (int i = 0; i < 100000; ++i) {
        deep_objects += R"({"a":)";
    }
    deep_objects += "1" + std::string(100000, '}');
    // Every body fails as a whole: blank text, a root that is not an object, HTML, a trailing
    // comma, a second value or junk after the object, a comment, NaN, a leading NUL and the deep
    // bodies. A valid-looking {"session_id":"s"} prefix must not leak into the result. The NUL
    // body is built with an explicit length of 20 so that the object after the NUL is kept.
    const std::string bodies[] = {
        "", "   \n", "{}", "null", "[]", "5", "\"session\"", "true", "false",
        R"([{"session_id":"s"}])",
        "<html><body>502 Bad Gateway</body></html>",
        R"({"session_id":"s",})",
        R"({"session_id":"s"} {"session_id":"t"})",
        R"({"session_id":"s"} x)",
        R"({"session_id":"s", /* c */ "pdb_age":1})",
        R"({"session_id":"s","pdb_age":NaN})",
        std::string("\0{\"session_id\":\"s\"}", 20),
        deep_open,
        deep_closed,
        deep_objects,
    };
    for (const std::string& body : bodies) {
        // Only the first 60 characters go to the trace, so a 200000-byte body does not flood the
        // failure message.
        SCOPED_TRACE(body.substr(0, 60));
        expect_default(from_json<types::session_created_info>(body));
    }
    // The other answer types follow the same rule: a deep body, or a root array, leaves their
    // string fields empty.
    EXPECT_TRUE(from_json<types::create_session_metadata_info>(deep_closed).url.empty());
    EXPECT_TRUE(from_json<types::release_json>("[1]").sdk.latest.version.empty());
}

TEST(json_session_answer, nesting_inside_an_ignored_member_is_read_past)
{
    // With the root object and the member's own array, the deepest the reader takes.
    const std::string deep = std::string(max_json_depth - 1, '[') + std::string(max_json_depth - 1, ']');
    // The deep array comes before session_id, so the reader must skip it completely and carry on,
    // rather than stopping at the unknown member.
    const auto record = from_json<types::session_created_info>(R"({"junk":)" + deep + R"(,"session_id":"s"})");
    EXPECT_EQ(record.session_id, "s");
    // The same nesting used where configurations expects an object only resets that sub-record to
    // its defaults.
    EXPECT_TRUE(from_json<types::session_created_info>(R"({"configurations":)" + deep + "}").configurations.subtitle.empty());
}

TEST(json_session_answer, unsigned_32_bit_fields)
{
    // Only a plain, non-negative JSON integer that fits in 32 bits is taken. 4294967295 is kept,
    // while 4294967296 overflows to 0. Negatives, -0, 30.0, 3e1, strings, null, booleans, arrays
    // and objects all give 0, even where the value equals 30.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"30", 30},         {"0", 0},  {"4294967295", 4294967295u}, {"-1", 0},   {"30.0", 0},
        {"3e1", 0},         {"4294967296", 0}, {"\"30\"", 0},       {"null", 0}, {"true", 0},
        {"[30]", 0},        {"{}", 0}, {"-0", 0},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(from_json<types::session_created_info>(session_body_with_fps(json)).configurations.fps, expected);
    }
}

TEST(json_session_answer, flags_are_true_only_for_json_true)
{
    // Only the literal true sets a flag. The number 1, the string "true", null and an object all
    // give false, so no truthiness conversion is done.
    const std::pair<std::string, bool> cases[] = {
        {"true", true}, {"false", false}, {"1", false}, {"\"true\"", false}, {"null", false}, {"{}", false},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        const auto record = from_json<types::session_created_info>(R"({"configurations":{"store_dxdiag":)" + json + "}}");
        EXPECT_EQ(record.configurations.store_dxdiag, expected);
    }
}

TEST(json_session_answer, wrong_kinds_give_defaults_for_that_field_only)
{
    // Each literal is copied into a std::string so that operator+ can join it. The wrong-kind
    // configurations comes first, and the members after it must still be read.
    for (const std::string configurations : {"[]", "\"x\"", "7", "null"}) {
        SCOPED_TRACE(configurations);
        const auto record = from_json<types::session_created_info>(
            R"({"configurations":)" + configurations + R"(,"session_id":"kept","pdb_age":2})");
        EXPECT_EQ(record.session_id, "kept");
        EXPECT_EQ(record.pdb_age, 2u);
        EXPECT_EQ(record.configurations.fps, 0u);
        EXPECT_FALSE(record.configurations.enable_crashreporter);
    }
    // A session_id that is not a string, including an array holding one, gives an empty id rather
    // than a converted value.
    for (const std::string id : {"5", "null", "true", "{}", "[\"s\"]"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(from_json<types::session_created_info>(R"({"session_id":)" + id + "}").session_id, "");
    }
    // An object where the symbol array is expected gives an empty vector, not one entry built from
    // the object.
    EXPECT_TRUE(from_json<types::session_created_info>(R"({"game_symbols":{"module_id":"m"}})").game_symbols.empty());
}

TEST(json_session_answer, array_elements_that_are_not_objects_give_default_entries)
{
    // Non-object elements, here 7 and null, become default entries rather than being dropped, so
    // indexes still match the JSON array. 18446744073709551615 fits the 64-bit address and is
    // kept, while -4 and 18446744073709551616 give 0.
    const auto record = from_json<types::session_created_info>(
        R"({"game_symbols":[{"module_id":"a","relative_address":18446744073709551615},7,)"
        R"({"symbol_name":"c","relative_address":-4}],"game_variables":[null,{"size":18446744073709551616}]})");
    ASSERT_EQ(record.game_symbols.size(), 3u);
    EXPECT_EQ(record.game_symbols[0].module_id, "a");
    EXPECT_EQ(record.game_symbols[0].relative_address, 18446744073709551615u);
    EXPECT_TRUE(record.game_symbols[1].module_id.empty());
    EXPECT_TRUE(record.game_symbols[1].symbol_name.empty());
    EXPECT_EQ(record.game_symbols[1].relative_address, 0u);
    EXPECT_EQ(record.game_symbols[2].symbol_name, "c");
    EXPECT_EQ(record.game_symbols[2].relative_address, 0u);
    ASSERT_EQ(record.game_variables.size(), 2u);
    EXPECT_EQ(record.game_variables[1].size, 0u);
}

TEST(json_session_answer, first_duplicate_wins_and_escaped_nul_ends_a_string)
{
    // With duplicate names, the first occurrence is kept and later ones are ignored.
    EXPECT_EQ(from_json<types::session_created_info>(R"({"session_id":"first","session_id":"second"})").session_id,
              "first");
    EXPECT_EQ(from_json<types::session_created_info>(R"({"session_id":"ab\u0000cd"})").session_id, "ab");
    // Member names match case-sensitively, so a differently cased key counts as unknown.
    EXPECT_EQ(from_json<types::session_created_info>(R"({"Session_Id":"x"})").session_id, "");
    EXPECT_EQ(from_json<types::session_created_info>(R"({"session_id":"line\nbreak \u00e9"})").session_id,
              "line\nbreak \xc3\xa9");
}

TEST(json_metadata_answer, members_are_read)
{
    // Every member of the metadata answer is a string and is read exactly as given, including the
    // url's port and path.
    const auto record = from_json<types::create_session_metadata_info>(
        R"({"url":"http://127.0.0.1:1/u","key":"k","value":"v","session_id":"s","filename":"f","type":"t"})");
    EXPECT_EQ(record.session_id, "s");
    EXPECT_EQ(record.filename, "f");
    EXPECT_EQ(record.type, "t");
    EXPECT_EQ(record.key, "k");
    EXPECT_EQ(record.url, "http://127.0.0.1:1/u");
    EXPECT_EQ(record.value, "v");
}

TEST(json_release_answer, channels_entries_and_files)
{
    // files[0].size is a JSON number, so it stays empty because the field accepts only strings,
    // while "2048" in files[1] is kept. "junk" and 3 become default entries. For cli, an array in
    // place of latest and an object in place of other both give defaults.
    const auto record = from_json<types::release_json>(R"({
        "sdk": {"latest": {"version": "2.1.0", "releaseNotesURL": "http://n", "date": "2024-05-01",
                           "files": [{"type": "zip", "filename": "sdk.zip", "url": "http://f", "sha512": "ab",
                                      "size": 1024}, {"size": "2048"}, "junk"]},
                "other": [{"version": "2.0.0"}, 3]},
        "cli": {"latest": [], "other": {}}
    })");
    EXPECT_EQ(record.sdk.latest.version, "2.1.0");
    EXPECT_EQ(record.sdk.latest.releaseNotesURL, "http://n");
    EXPECT_EQ(record.sdk.latest.date, "2024-05-01");
    ASSERT_EQ(record.sdk.latest.files.size(), 3u);
    EXPECT_EQ(record.sdk.latest.files[0].filename, "sdk.zip");
    EXPECT_EQ(record.sdk.latest.files[0].sha512, "ab");
    EXPECT_EQ(record.sdk.latest.files[0].size, "");
    EXPECT_EQ(record.sdk.latest.files[1].size, "2048");
    EXPECT_EQ(record.sdk.latest.files[2].type, "");
    ASSERT_EQ(record.sdk.other.size(), 2u);
    EXPECT_EQ(record.sdk.other[0].version, "2.0.0");
    EXPECT_EQ(record.sdk.other[1].version, "");
    EXPECT_EQ(record.cli.latest.version, "");
    EXPECT_TRUE(record.cli.other.empty());
}

} // namespace
} // namespace corvanta
