// The library's ini file: recording settings in section "recorder", one switch in "profiling".
//
// Nothing is cached: every read opens and parses the file again, every write replaces it whole
// (UTF-8 with signature, CR LF line ends), keeping its other sections, keys and comments. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace corvanta {

// "" when the path is empty, the file is missing or unreadable (a folder, for one), or the key is absent.
// A failed status query other than "not found" raises std::filesystem::filesystem_error for "exists".
std::string ini_read_value(const std::string& path, const std::string& section, const std::string& key);

// Sets section/key in the file, through a temporary file beside it that then takes its place. An empty
// path, a value with a line break (which would add lines to the file), a file that is there but cannot be
// read (its keys would be lost) or cannot be replaced leave the file as it was; nothing is reported.
void ini_write_value(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& value);

// Readers: apply a non-empty value to the setting and return the setting. Numbers parse like
// std::stoul in base 10 and raise std::invalid_argument("invalid stoul argument") or
// std::out_of_range("stoul argument out of range"); flags are true unless the value is exactly "0".
std::uint32_t read_ini_fps(const std::string& path);
std::uint32_t read_ini_kps(const std::string& path);
std::uint32_t read_ini_total_seconds(const std::string& path);
bool read_ini_store_video(const std::string& path);
const std::string& read_ini_sub_type(const std::string& path);
bool read_ini_enable_microprofile(const std::string& path);

// Writers: write the key into section "recorder", then set the setting whether or not the file was written.
void write_ini_fps(const std::string& path, std::uint32_t value);
void write_ini_kps(const std::string& path, std::uint32_t value);
void write_ini_total_seconds(const std::string& path, std::uint32_t value);
void write_ini_store_video(const std::string& path, bool value);
void write_ini_sub_type(const std::string& path, const std::string& value);

} // namespace corvanta
