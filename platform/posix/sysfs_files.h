// Small readers of /sys and /proc files for the device inventory. Every reader answers "nothing" for a
// file that is missing or unreadable: device files come and go while they are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::platform::sysfs {

// The first line, without surrounding white space.
std::string first_line(const std::filesystem::path& file);

std::vector<std::string> lines(const std::filesystem::path& file);

// A hexadecimal number such as sysfs writes ("0x8086", "046d").
std::optional<std::uint32_t> hex_value(const std::filesystem::path& file);
std::optional<std::uint32_t> decimal_value(const std::filesystem::path& file);

// The last path element of the symbolic link's target ("" when it is no link).
std::string link_name(const std::filesystem::path& link);

// Entry names of a folder, ordered with digit runs compared as numbers ("card2" before "card10").
std::vector<std::string> entries(const std::filesystem::path& folder);
bool natural_less(const std::string& a, const std::string& b);

std::wstring wide(const std::string& utf8);

// "0x1AF4"-style upper-case hexadecimal with at least `digits` digits.
std::string hex_text(std::uint32_t value, int digits, bool prefix);

} // namespace corvanta::platform::sysfs
