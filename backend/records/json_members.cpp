/*
 * Small helpers that build and read rapidjson objects. Builders copy keys and values into the
 * document's allocator. Readers look up the first member of a name and fall back to an empty
 * string, 0, false or null when it is missing or of another type, so reading a record from any
 * text yields values. Parsing goes through the bounded reader.
 */
#include "backend/records/json_members.h"

#include "backend/records/bounded_json_reader.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace corvanta {

namespace {

rapidjson::Value make_string(const std::string& text, rapidjson::Document& document)
{
    // Length-based copy: bytes after an embedded NUL are kept and escaped on output.
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), document.GetAllocator());
}

const rapidjson::Value* find_member(const char* name, const rapidjson::Value& object)
{
    // FindMember returns the first of several members with the same name.
    const auto member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

} // namespace

void json_add_string(const std::string& key, const std::string& value, rapidjson::Value& object,
                     rapidjson::Document& document)
{
    // AddMember does not check for duplicates: adding the same key twice gives two members, and
    // the readers here see the first.
    object.AddMember(make_string(key, document), make_string(value, document), document.GetAllocator());
}

void json_add_uint64(const std::string& key, std::uint64_t value, rapidjson::Value& object,
                     rapidjson::Document& document)
{
    // The uint64 constructor keeps the number exact.
    object.AddMember(make_string(key, document), rapidjson::Value(value), document.GetAllocator());
}

std::string json_write_compact(const rapidjson::Document& document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

const rapidjson::Value* json_parse_object(const std::string& text, rapidjson::Document& document)
{
    // Empty text is rejected before parsing; a top-level array or number parses but yields
    // nullptr.
    if (text.empty() || !json_parse_bounded(text, document) || !document.IsObject()) {
        return nullptr;
    }
    // Points into the caller's document, so it is valid only while that document lives and is not
    // parsed again.
    return &document;
}

std::string json_get_string(const char* name, const rapidjson::Value& object)
{
    const rapidjson::Value* value = find_member(name, object);
    // An escaped U+0000 ends the value, hence the C-string constructor.
    return value != nullptr && value->IsString() ? std::string(value->GetString()) : std::string();
}

std::uint32_t json_get_uint32(const char* name, const rapidjson::Value& object)
{
    // IsUint is false for fractions, exponents, negatives and anything above 2^32 - 1.
    const rapidjson::Value* value = find_member(name, object);
    // For example, 42 gives 42, while 4294967296, -1, 1.5 and the string "42" each give 0.
    return value != nullptr && value->IsUint() ? value->GetUint() : 0;
}

std::uint64_t json_get_uint64(const char* name, const rapidjson::Value& object)
{
    const rapidjson::Value* value = find_member(name, object);
    return value != nullptr && value->IsUint64() ? value->GetUint64() : 0;
}

bool json_get_bool(const char* name, const rapidjson::Value& object)
{
    const rapidjson::Value* value = find_member(name, object);
    // Only the literal true gives true; 1 or the string "true" give false.
    return value != nullptr && value->IsTrue();
}

const rapidjson::Value* json_get_object(const char* name, const rapidjson::Value& object)
{
    const rapidjson::Value* value = find_member(name, object);
    // The pointer refers into the document that holds `object`.
    return value != nullptr && value->IsObject() ? value : nullptr;
}

const rapidjson::Value* json_get_array(const char* name, const rapidjson::Value& object)
{
    const rapidjson::Value* value = find_member(name, object);
    return value != nullptr && value->IsArray() ? value : nullptr;
}

} // namespace corvanta
