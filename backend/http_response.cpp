#include "backend/http_response.h"

#include <algorithm>

namespace corvanta::http_comm {

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool header_name_equals(std::string_view left, std::string_view right)
{
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

request_body request_body::from_text(std::string text)
{
    request_body body;
    if (text.empty()) {
        return body;
    }
    auto owner = std::make_shared<const std::string>(std::move(text));
    body.data_ = owner->data();
    body.size_ = owner->size();
    body.owner_ = std::move(owner);
    return body;
}

request_body request_body::from_bytes(std::vector<unsigned char> bytes)
{
    request_body body;
    if (bytes.empty()) {
        return body;
    }
    auto owner = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    body.data_ = reinterpret_cast<const char*>(owner->data());
    body.size_ = owner->size();
    body.owner_ = std::move(owner);
    return body;
}

} // namespace corvanta::http_comm
