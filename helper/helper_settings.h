#pragma once

#include <filesystem>
#include <string>

namespace corvanta::helper {

// The helper's ini file: "corvanta_helper.ini" beside the executable, section "corvanta_helper".
inline constexpr const char* settings_file_name = "corvanta_helper.ini";

// The value of "video_format" in the file at `path` (section and key names compared without regard to
// case), or "h264" when the file, the section or the key is missing.
std::string read_video_format(const std::filesystem::path& path);

} // namespace corvanta::helper
