#include "capture/additional_info.h"

#include <cstring>

namespace corvanta::shared_mem {

namespace {

rapidjson::Value name_key(const std::string& name)
{
    return rapidjson::Value(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
}

} // namespace

// The document's default pool allocator works in 64 KiB chunks.
additional_info_store::additional_info_store() : document_(rapidjson::kObjectType), writer_(text_) {}

rapidjson::Value::ConstMemberIterator additional_info_store::find(const std::string& name) const
{
    return document_.FindMember(name_key(name));
}

rapidjson::Value::MemberIterator additional_info_store::find(const std::string& name)
{
    return document_.FindMember(name_key(name));
}

// RapidJSON keeps short strings inside the value itself, and values move whenever the member array
// grows or a member before them is erased. Values are therefore kept in pool memory of their own and
// referenced, so a pointer handed out by value() survives other members' changes.
rapidjson::Value additional_info_store::pooled_string(const std::string& text)
{
    auto* chars = static_cast<char*>(document_.GetAllocator().Malloc(text.size() + 1));
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return rapidjson::Value(rapidjson::StringRef(chars, static_cast<rapidjson::SizeType>(text.size())));
}

error::code additional_info_store::update(const std::string& name, const std::string& value)
{
    auto member = find(name);
    if (member != document_.MemberEnd()) {
        member->value = pooled_string(value);
        return error::code::ok;
    }
    auto& allocator = document_.GetAllocator();
    rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    document_.AddMember(key, pooled_string(value), allocator);
    return error::code::ok;
}

error::code additional_info_store::remove(const std::string& name)
{
    auto member = find(name);
    if (member == document_.MemberEnd())
        return error::code::additional_info_key_missing;
    document_.EraseMember(member);
    return error::code::ok;
}

error::code additional_info_store::clear()
{
    // Every handed-out pointer ends here anyway, so the pool can be given back instead of growing
    // with each replaced value for the whole run.
    document_.SetObject();
    document_.GetAllocator().Clear();
    return error::code::ok;
}

const char* additional_info_store::value(const std::string& name) const
{
    auto member = find(name);
    return member == document_.MemberEnd() ? "" : member->value.GetString();
}

std::string additional_info_store::json()
{
    text_.Clear();
    writer_.Reset(text_);
    document_.Accept(writer_);
    return std::string(text_.GetString(), text_.GetSize());
}

} // namespace corvanta::shared_mem
