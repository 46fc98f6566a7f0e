// Narrow paths. Every path the kit takes or passes on as narrow text (the ini file, the helper program
// and its command line, the crash folder, the game's log, a metadata file) is UTF-8 on every platform.
// Windows gets it as UTF-16; on Linux the bytes are the file name.
#pragma once

#include <filesystem>
#include <string>

namespace corvanta {

// The file that a UTF-8 path names; an empty path, which names no file, when the text is not UTF-8.
std::filesystem::path path_from_utf8(const std::string& text);

// The path as UTF-8 text.
std::string utf8_from_path(const std::filesystem::path& path);

} // namespace corvanta
