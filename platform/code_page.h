// The process's narrow "ANSI" code page.
//
// Windows: the active code page of the process. Linux has none; there it is Windows-1252, so files and
// paths written by a Windows build read the same here.
#pragma once

#include <string>

namespace corvanta::platform {

// Decodes text in the ANSI code page to wide characters.
std::wstring ansi_to_wide(const std::string& text);

} // namespace corvanta::platform
