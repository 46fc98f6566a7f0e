#pragma once

// Builds a JSON document from a text as the parser reads it, keeping no more than the bounds of
// json_members.h, so that the document's size follows those bounds and not the size of the text.

#include <rapidjson/document.h>

#include <string>

namespace corvanta {

// True when `text` (up to its first NUL) parsed as strict JSON within the bounds; `document` then
// holds it, entries past max_json_entries left out. False leaves `document` a null value.
bool json_parse_bounded(const std::string& text, rapidjson::Document& document);

} // namespace corvanta
