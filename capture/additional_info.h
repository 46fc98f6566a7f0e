#pragma once

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <corvanta/corvanta.h>

namespace corvanta::shared_mem {

// The game's free-form crash information: one JSON object of string members, kept in the order in
// which they were first added. No lock: the game uses it from one thread at a time.
class additional_info_store {
public:
    additional_info_store();
    ~additional_info_store();

    additional_info_store(const additional_info_store&) = delete;
    additional_info_store& operator=(const additional_info_store&) = delete;

    error::code update(const std::string& name, const std::string& value);
    // additional_info_key_missing when no member has the name.
    error::code remove(const std::string& name);
    error::code clear();

    // Points into the store; stays valid until this member's value is replaced or removed, or the
    // store is cleared or destroyed. Points to "" when no member has the name.
    const char* value(const std::string& name) const;

    // Compact JSON, "{}" without members.
    std::string json();

private:
    // Heap memory, given back member by member: a pool allocator never frees, so a game that updates one
    // field every frame would grow the store for the whole run.
    using document_type = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
    using value_type = document_type::ValueType;

    value_type::ConstMemberIterator find(const std::string& name) const;
    value_type::MemberIterator find(const std::string& name);
    value_type owned_string(const std::string& text);
    static void free_string(value_type& value);
    void free_all_values();

    document_type document_;
    rapidjson::StringBuffer text_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

} // namespace corvanta::shared_mem
