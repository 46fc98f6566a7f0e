#pragma once

#include <filesystem>
#include <string>

namespace corvanta::helper {

// The helper keeps its paths as wide text; on Linux a wide path is UTF-32 and the file system wants
// UTF-8 bytes, so every path goes through these two instead of the standard library's locale-bound
// conversion.
std::filesystem::path to_path(const std::wstring& text);
std::wstring to_wide(const std::filesystem::path& path);

// A path named by UTF-8 text, as the library passes the block's crash folder; empty when the text is
// not UTF-8.
std::filesystem::path utf8_path(const std::string& text);

// The folder of the running executable; empty (and an error line) when it cannot be had.
std::wstring executable_directory();

// The user's profile folder, or empty when unknown: the log folder is then relative to the current one.
std::wstring user_profile_directory();

} // namespace corvanta::helper
