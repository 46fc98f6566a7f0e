/*
 * Implements the shared transport types: ASCII case-insensitive header-name comparison, and
 * request_body factories that keep the text or the file path alive in a shared string.
 */
#include "backend/http_response.h"

#include <algorithm>

namespace corvanta::http_comm {

namespace {

char ascii_lower(char c)
{
    // Only A to Z are folded and other bytes compare unchanged, with no locale involved:
    // "Content-Type" equals "content-type".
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
    // An empty text keeps the default body: no owner, data "" and size 0.
    if (text.empty()) {
        return body;
    }
    auto owner = std::make_shared<const std::string>(std::move(text));
    // data_ points into the shared string, so it stays valid for as long as any copy of the body
    // holds owner_.
    body.data_ = owner->data();
    body.size_ = owner->size();
    body.owner_ = std::move(owner);
    return body;
}

request_body request_body::from_file(std::string path, std::uint64_t size)
{
    request_body body;
    // The path reuses owner_. data_ stays "", and the size is taken as given, not measured here.
    body.owner_ = std::make_shared<const std::string>(std::move(path));
    body.size_ = size;
    body.in_file_ = true;
    return body;
}

const std::string& request_body::file_path() const
{
    // A static empty string keeps the returned reference valid for a body in memory.
    static const std::string none;
    return in_file_ ? *owner_ : none;
}

} // namespace corvanta::http_comm
