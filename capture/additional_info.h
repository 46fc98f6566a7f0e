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
    rapidjson::Value::ConstMemberIterator find(const std::string& name) const;
    rapidjson::Value::MemberIterator find(const std::string& name);
    rapidjson::Value pooled_string(const std::string& text);

    rapidjson::Document document_;
    rapidjson::StringBuffer text_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

} // namespace corvanta::shared_mem
