/*
 * Turns a profiling record into the compact JSON body of the upload, and copies the session
 * answer's profiling targets. to_json builds one rapidjson document. The top level holds the
 * session fields and an empty "functions" array, then a "frames" array with one object per
 * collected frame, in collection order. Every value is allocated from the document's own
 * allocator, and json_write_compact turns the finished tree into text. assign replaces all five
 * target members in one call.
 */
#include "capture/profiler/profiling_data.h"

#include "backend/records/json_members.h"

#include <rapidjson/document.h>

#include <cmath>

namespace corvanta::profiler {
namespace {

// JSON has no NaN nor infinity, and the writer would end the whole body at the first one. They are
// written as 0, the value a frame holds for what is not measured, so the member keeps its number type.
void add_double(const char* key, double value, rapidjson::Value& object, rapidjson::Document& document)
{
    // std::isfinite rejects NaN and both infinities alike: +inf is written as 0.0, while 12.5
    // stays 12.5.
    const double written = std::isfinite(value) ? value : 0.0;
    object.AddMember(rapidjson::StringRef(key), rapidjson::Value(written), document.GetAllocator());
}

void add_empty_array(const char* key, rapidjson::Value& object, rapidjson::Document& document)
{
    // Each call adds a fresh empty array. The key goes in through StringRef, which does not copy
    // it, so it must outlive the document; every caller passes a literal.
    object.AddMember(rapidjson::StringRef(key), rapidjson::Value(rapidjson::kArrayType), document.GetAllocator());
}

} // namespace

std::string profiling_data::to_json() const
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The document is itself the top-level object, so it is passed both as the object that gets
    // the member and as the owner of the allocator.
    json_add_string("session_id", session_id, document, document);
    json_add_string("timestamp_start", timestamp_start, document, document);
    json_add_uint64("tick_start", tick_start, document, document);
    add_empty_array("functions", document, document);

    rapidjson::Value frame_array(rapidjson::kArrayType);
    // Reserving frames.size() slots up front saves regrowing the array as frames are pushed; the
    // count is narrowed to rapidjson's SizeType.
    frame_array.Reserve(static_cast<rapidjson::SizeType>(frames.size()), allocator);
    for (const auto& frame : frames) {
        rapidjson::Value entry(rapidjson::kObjectType);
        json_add_uint64("battery", frame.battery, entry, document);
        add_double("cpu", frame.cpu, entry, document);
        add_double("frametime", frame.frametime, entry, document);
        add_double("gpu", frame.gpu, entry, document);
        json_add_uint64("memory", frame.memory, entry, document);
        add_empty_array("variables", entry, document);
        // PushBack moves entry into the array and leaves it null; a new entry is built on each
        // pass of the loop.
        frame_array.PushBack(entry, allocator);
    }
    document.AddMember("frames", frame_array, allocator);
    return json_write_compact(document);
}

void profiling_targets::assign(std::uint32_t age, const std::string& guid, const std::string& module,
                               const std::vector<types::game_symbol>& symbols,
                               const std::vector<types::game_variable>& variables)
{
    pdb_age = age;
    pdb_guid = guid;
    public_module = module;
    game_symbols = symbols;
    game_variables = variables;
}

} // namespace corvanta::profiler
