#pragma once

// Member writers and tolerant member readers shared by every backend record.
// Readers never fail: a member that is absent or of the wrong kind gives the
// field's default.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvanta {

void json_add_string(const std::string& key, const std::string& value, rapidjson::Value& object,
                     rapidjson::Document& document);
void json_add_uint64(const std::string& key, std::uint64_t value, rapidjson::Value& object,
                     rapidjson::Document& document);

// Compact text of the document: no blanks, no line breaks, members in insertion order.
std::string json_write_compact(const rapidjson::Document& document);

// Bounds on what a backend answer is read into, so that any body within the transport's 64 MiB cap
// costs the game a small, fixed amount beyond the body itself. The records hold a handful of entries
// and a few short texts; real answers come nowhere near these.
// - Elements of an array and members of an object past the first max_json_entries are skipped.
// - A body nested deeper than max_json_depth, or keeping more than max_json_values values or more than
//   max_json_text_bytes bytes of member names and strings, is read like one that does not parse.
inline constexpr std::size_t max_json_entries = 1024;
inline constexpr std::size_t max_json_depth = 32;
inline constexpr std::size_t max_json_values = 65536;
inline constexpr std::size_t max_json_text_bytes = std::size_t{4} << 20;

// Parses `text` (up to its first NUL) as strict JSON, within the bounds above. The parser works on a
// heap stack, so hostile nesting depth cannot exhaust the thread's stack. Returns the root object, or
// nullptr when the text is empty, does not parse, exceeds a bound, or its root is anything but an object.
const rapidjson::Value* json_parse_object(const std::string& text, rapidjson::Document& document);

// `object` must be a JSON object (callers only pass what json_parse_object or
// json_get_object gave them).
std::string json_get_string(const char* name, const rapidjson::Value& object);
std::uint32_t json_get_uint32(const char* name, const rapidjson::Value& object);
std::uint64_t json_get_uint64(const char* name, const rapidjson::Value& object);
bool json_get_bool(const char* name, const rapidjson::Value& object);
const rapidjson::Value* json_get_object(const char* name, const rapidjson::Value& object);
const rapidjson::Value* json_get_array(const char* name, const rapidjson::Value& object);

// Reads every element of the array member `name` with `read_entry`; an element
// that is not an object gives a default entry in its place. The parse kept at most
// max_json_entries elements.
template <class Entry, class Reader>
std::vector<Entry> json_get_entries(const char* name, const rapidjson::Value& object, Reader read_entry)
{
    std::vector<Entry> entries;
    const rapidjson::Value* array = json_get_array(name, object);
    if (array == nullptr) {
        return entries;
    }
    entries.reserve(array->Size());
    for (const rapidjson::Value& element : array->GetArray()) {
        entries.push_back(element.IsObject() ? read_entry(element) : Entry{});
    }
    return entries;
}

} // namespace corvanta
