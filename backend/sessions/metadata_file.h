#pragma once

// File access of the metadata upload: the name sent to the backend and the bytes uploaded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// Files above 3 GiB are refused before anything is sent.
inline constexpr std::uint64_t metadata_file_size_limit = 0xC0000000ull;

// The last component of a narrow path (after its last "\" or "/", or after a drive such as "C:"),
// as UTF-8.
std::string metadata_file_name(const std::string& path);

// The first `size` bytes of the file, read once into the returned buffer. A file that grew since it
// was measured (a log still being written) gives the part that was measured. Empty when the file
// cannot be opened, now holds fewer than `size` bytes (a shrunk file is never sent padded), or no
// buffer of that size can be had.
std::optional<std::vector<unsigned char>> read_whole_file(const std::string& path, std::uint64_t size);

} // namespace corvanta
