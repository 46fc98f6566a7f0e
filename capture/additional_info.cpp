#include "capture/additional_info.h"

#include <cstring>
#include <new>

namespace corvanta::shared_mem {

namespace {

template <class Value>
Value name_key(const std::string& name)
{
    return Value(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
}

} // namespace

additional_info_store::additional_info_store() : document_(rapidjson::kObjectType), writer_(text_) {}

additional_info_store::~additional_info_store()
{
    free_all_values();
}

additional_info_store::value_type::ConstMemberIterator additional_info_store::find(const std::string& name) const
{
    return document_.FindMember(name_key<value_type>(name));
}

additional_info_store::value_type::MemberIterator additional_info_store::find(const std::string& name)
{
    return document_.FindMember(name_key<value_type>(name));
}

// RapidJSON keeps short strings inside the value itself, and values move whenever the member array
// grows or a member before them is erased. Values are therefore kept in memory of their own and
// referenced, so a pointer handed out by value() survives other members' changes. The document does
// not own these characters: they are freed here whenever their member's value goes.
additional_info_store::value_type additional_info_store::owned_string(const std::string& text)
{
    auto* chars = static_cast<char*>(document_.GetAllocator().Malloc(text.size() + 1));
    if (chars == nullptr)
        throw std::bad_alloc();
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return value_type(rapidjson::StringRef(chars, static_cast<rapidjson::SizeType>(text.size())));
}

void additional_info_store::free_string(value_type& value)
{
    rapidjson::CrtAllocator::Free(const_cast<char*>(value.GetString()));
}

void additional_info_store::free_all_values()
{
    for (auto& member : document_.GetObject())
        free_string(member.value);
}

error::code additional_info_store::update(const std::string& name, const std::string& value)
{
    auto member = find(name);
    if (member != document_.MemberEnd()) {
        auto replacement = owned_string(value);
        free_string(member->value);
        member->value = replacement;
        return error::code::ok;
    }
    auto& allocator = document_.GetAllocator();
    value_type key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    auto text = owned_string(value);
    document_.AddMember(key, text, allocator);
    return error::code::ok;
}

error::code additional_info_store::remove(const std::string& name)
{
    auto member = find(name);
    if (member == document_.MemberEnd())
        return error::code::additional_info_key_missing;
    free_string(member->value);
    document_.EraseMember(member);
    return error::code::ok;
}

error::code additional_info_store::clear()
{
    free_all_values();
    document_.SetObject();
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
