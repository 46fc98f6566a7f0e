#pragma once

// The metadata file as the backend sees it: its size limit and the name sent for it.

#include <cstdint>
#include <string>

namespace corvanta {

// Files above 3 GiB are refused before anything is sent.
inline constexpr std::uint64_t metadata_file_size_limit = 0xC0000000ull;

// The last component of a UTF-8 path (after its last "\" or "/", or after a drive such as "C:").
std::string metadata_file_name(const std::string& path);

} // namespace corvanta
