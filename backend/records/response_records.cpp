/*
 * Implements the from_json readers for the backend's answers. The body is parsed once into a local
 * document, and one reader per record walks the root object: it pulls each field with the tolerant
 * json_members getters and each array of entries through json_get_entries. A nested object is read
 * only when it is present, so a missing or non-object member leaves that whole sub-record at its
 * defaults. Each reader copies what it needs into the returned record before the document goes out
 * of scope.
 */
#include "backend/records/response_records.h"

#include "backend/records/json_members.h"

namespace corvanta {

namespace {

using rapidjson::Value;

// A missing or wrong-kind member gives 0, an empty string or false; for example {"fps":"30"}
// yields fps 0, because a string is not a number.
session_configurations read_configurations(const Value& object)
{
    session_configurations record;
    record.fps = json_get_uint32("fps", object);
    record.kps = json_get_uint32("kps", object);
    record.total_seconds = json_get_uint32("total_seconds", object);
    record.subtitle = json_get_string("subtitle", object);
    record.enable_microprofile = json_get_bool("enable_microprofile", object);
    record.enable_crashreporter = json_get_bool("enable_crashreporter", object);
    record.store_dxdiag = json_get_bool("store_dxdiag", object);
    record.store_crash_video = json_get_bool("store_crash_video", object);
    record.enable_cpu_profiling = json_get_bool("enable_cpu_profiling", object);
    record.enable_gpu_profiling = json_get_bool("enable_gpu_profiling", object);
    record.enable_memory_profiling = json_get_bool("enable_memory_profiling", object);
    record.enable_battery_profiling = json_get_bool("enable_battery_profiling", object);
    return record;
}

types::game_symbol read_game_symbol(const Value& object)
{
    types::game_symbol record;
    record.module_id = json_get_string("module_id", object);
    record.relative_address = json_get_uint64("relative_address", object);
    record.symbol_name = json_get_string("symbol_name", object);
    return record;
}

types::game_variable read_game_variable(const Value& object)
{
    types::game_variable record;
    record.relative_address = json_get_uint64("relative_address", object);
    record.size = json_get_uint64("size", object);
    record.variable_name = json_get_string("variable_name", object);
    return record;
}

release_file read_release_file(const Value& object)
{
    release_file record;
    record.type = json_get_string("type", object);
    record.filename = json_get_string("filename", object);
    record.url = json_get_string("url", object);
    record.sha512 = json_get_string("sha512", object);
    // size is read as a string, so a numeric size in the answer gives an empty string.
    record.size = json_get_string("size", object);
    return record;
}

release_entry read_release_entry(const Value& object)
{
    release_entry record;
    record.version = json_get_string("version", object);
    record.releaseNotesURL = json_get_string("releaseNotesURL", object);
    record.date = json_get_string("date", object);
    // Each element of files becomes one release_file, in order; a non-object element, such as the
    // 5 in [{...},5], becomes a default entry, so positions stay aligned.
    record.files = json_get_entries<release_file>("files", object, read_release_file);
    return record;
}

release_channel read_release_channel(const Value& object)
{
    release_channel record;
    // Without an object under latest, record.latest stays a default release_entry with no files.
    if (const Value* latest = json_get_object("latest", object)) {
        record.latest = read_release_entry(*latest);
    }
    record.other = json_get_entries<release_entry>("other", object, read_release_entry);
    return record;
}

types::session_created_info read_session_created(const Value& root)
{
    types::session_created_info record;
    // configurations is optional; when it is absent, every flag stays false and fps, kps and
    // total_seconds stay 0.
    if (const Value* configurations = json_get_object("configurations", root)) {
        record.configurations = read_configurations(*configurations);
    }
    // Symbols and variables are read in array order, at most max_json_entries of each, because the
    // parse keeps no more.
    record.game_symbols = json_get_entries<types::game_symbol>("game_symbols", root, read_game_symbol);
    record.game_variables = json_get_entries<types::game_variable>("game_variables", root, read_game_variable);
    record.pdb_age = json_get_uint32("pdb_age", root);
    record.pdb_guid = json_get_string("pdb_guid", root);
    record.public_module = json_get_string("public_module", root);
    record.session_id = json_get_string("session_id", root);
    return record;
}

types::create_session_metadata_info read_session_metadata(const Value& root)
{
    types::create_session_metadata_info record;
    record.session_id = json_get_string("session_id", root);
    record.filename = json_get_string("filename", root);
    record.type = json_get_string("type", root);
    record.key = json_get_string("key", root);
    record.url = json_get_string("url", root);
    record.value = json_get_string("value", root);
    return record;
}

types::release_json read_release(const Value& root)
{
    types::release_json record;
    // sdk and cli are read independently, so one missing channel does not stop the other from
    // being read.
    if (const Value* sdk = json_get_object("sdk", root)) {
        record.sdk = read_release_channel(*sdk);
    }
    if (const Value* cli = json_get_object("cli", root)) {
        record.cli = read_release_channel(*cli);
    }
    return record;
}

// A body whose root is not a JSON object gives the record's defaults.
template <class Record>
Record read_object_body(const std::string& body, Record (*read)(const Value&))
{
    rapidjson::Document document;
    // root points into document, so read must finish here while document is alive; the record that
    // read returns holds its own std::string copies.
    const Value* root = json_parse_object(body, document);
    // A null root (empty, unparsable, beyond the bounds, or not an object) gives a
    // value-initialised record.
    return root != nullptr ? read(*root) : Record{};
}

} // namespace

namespace http_comm {

template <>
types::session_created_info from_json<types::session_created_info>(const std::string& body)
{
    // Malformed input does not fail here; it gives a default record, so a successful status can
    // come with an empty session_id.
    return read_object_body(body, read_session_created);
}

template <>
types::create_session_metadata_info from_json<types::create_session_metadata_info>(const std::string& body)
{
    return read_object_body(body, read_session_metadata);
}

template <>
types::release_json from_json<types::release_json>(const std::string& body)
{
    return read_object_body(body, read_release);
}

} // namespace http_comm
} // namespace corvanta
