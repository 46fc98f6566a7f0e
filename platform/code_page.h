// The process's narrow "ANSI" code page.
//
// Windows: the active code page of the process. Linux has none; there it is Windows-1252, so text files
// written in it on Windows read the same here. A narrow path takes it only when it is not UTF-8
// (core/narrow_path.h).
#pragma once

#include <string>

namespace corvanta::platform {

// Decodes text in the ANSI code page to wide characters.
std::wstring ansi_to_wide(const std::string& text);

} // namespace corvanta::platform
