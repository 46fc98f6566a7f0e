// Narrow paths. Every path the kit takes or passes on as narrow text (the ini file, the helper program
// and its command line, the crash folder, the game's log, a metadata file) is read as UTF-8 when it is
// valid UTF-8, and otherwise as text in the process's ANSI code page (platform/code_page.h), as a game
// that speaks the ANSI API gives it ("Jos\xE9" in code page 1252 names the folder "José"). Text in an
// ANSI code page that also happens to be valid UTF-8 is read as UTF-8. Windows gets the path as UTF-16;
// on Linux the file name is the path's UTF-8 bytes.
#pragma once

#include <filesystem>
#include <string>

namespace corvanta {

// The narrow text as UTF-8: itself when it is valid UTF-8, else decoded from the ANSI code page.
std::string utf8_from_narrow(const std::string& text);

// The file that a narrow path names.
std::filesystem::path path_from_narrow(const std::string& text);

// The path as UTF-8 text.
std::string utf8_from_path(const std::filesystem::path& path);

} // namespace corvanta
