#include "core/ini_file.h"

#include "core/config.h"
#include "core/narrow_path.h"
#include "core/utilities.h"
#include "platform/code_page.h"
#include "platform/file_rename.h"
#include "platform/file_status.h"

// The parser works on UTF-8 bytes: the file is decoded to UTF-8 here first (see ini_read_value), which
// keeps reading and writing identical on every platform without the parser's own code-page layer.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace corvanta {
namespace {

using ini_document = CSimpleIniCaseA;

constexpr char utf8_signature[] = "\xEF\xBB\xBF";

bool has_signature(const std::string& bytes)
{
    return bytes.rfind(utf8_signature, 0) == 0;
}

// What a look at the file found.
struct file_contents {
    enum { missing, unreadable, read } state = missing;
    std::string bytes;
};

// A failed status query raises the file-system error of "exists", as the standard library's existence
// check does. A folder, or a file that cannot be opened or read to its end, is unreadable.
file_contents load_bytes(const std::string& path)
{
    std::error_code failure;
    switch (platform::query_path(path, failure)) {
    case platform::path_presence::missing:
        return {};
    case platform::path_presence::error:
        throw std::filesystem::filesystem_error("exists", path_from_narrow(path), failure);
    case platform::path_presence::exists:
        break;
    }
    file_contents contents{file_contents::unreadable, {}};
    std::ifstream file(path_from_narrow(path), std::ios::binary);
    // read() turns a failure of the stream buffer (Linux reads a folder as an error) into the bad bit.
    char chunk[16 * 1024];
    while (file) {
        file.read(chunk, sizeof chunk);
        contents.bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    }
    if (file.eof() && !file.bad()) {
        contents.state = file_contents::read;
    }
    return contents;
}

// Parses the bytes as UTF-8 text; the signature, if any, is dropped by the parser.
void parse_utf8(ini_document& document, const std::string& utf8)
{
    document.SetUnicode(true);
    if (document.LoadData(utf8.data(), utf8.size()) < 0) {
        document.Reset();
    }
}

std::string ansi_to_utf8(const std::string& bytes)
{
    return wide_to_utf8(platform::ansi_to_wide(bytes));
}

std::string with_crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n') {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

std::string value_text(std::uint32_t value)
{
    return std::to_string(value);
}

// Writes run on the game's thread (inside tick): a rename blocked for longer than this leaves the file as
// it was, and the setting is kept in memory.
constexpr std::chrono::milliseconds rename_patience{300};

// The whole text goes to a new file beside the target, which then takes the target's place: a write
// that fails half-way (a full disk) leaves the file as it was, and a reader never sees half a file.
void write_file_in_place(const std::string& path, const std::string& text)
{
    const std::filesystem::path target = path_from_narrow(path);
    if (target.empty()) {
        return;
    }
    std::filesystem::path temporary = target;
    temporary += ".";
    temporary += make_guid_string(false);
    temporary += ".tmp";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        written = !file.fail();
    }
    if (!written || platform::replace_file(temporary, target, rename_patience)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

} // namespace

std::string ini_read_value(const std::string& path, const std::string& section, const std::string& key)
{
    if (path.empty()) {
        return {};
    }
    const auto contents = load_bytes(path);
    if (contents.state != file_contents::read) {
        return {};
    }
    // Without the signature the file is in the ANSI code page.
    ini_document document;
    parse_utf8(document, has_signature(contents.bytes) ? contents.bytes : ansi_to_utf8(contents.bytes));
    const char* value = document.GetValue(section.c_str(), key.c_str(), "");
    return value ? value : std::string();
}

void ini_write_value(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& value)
{
    if (path.empty() || value.find_first_of("\r\n") != std::string::npos) {
        return;
    }
    file_contents contents;
    try {
        contents = load_bytes(path);
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    // A file that is there but could not be read holds keys this write would drop.
    if (contents.state == file_contents::unreadable) {
        return;
    }
    ini_document document;
    if (contents.state == file_contents::read) {
        // A file that is not UTF-8 was written in the ANSI code page; decoding it so keeps its other
        // keys and comments instead of dropping them.
        const auto& bytes = contents.bytes;
        parse_utf8(document, has_signature(bytes) || is_valid_utf8(bytes) ? bytes : ansi_to_utf8(bytes));
    }
    document.SetUnicode(true);
    document.SetValue(section.c_str(), key.c_str(), value.c_str());

    std::string text;
    if (document.Save(text, true) < 0) {
        return;
    }
    write_file_in_place(path, with_crlf(text));
}

namespace {

// std::stoul's base-10 rules with the texts of the game's runtime, the same on every platform.
std::uint32_t parse_unsigned_setting(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
        throw std::invalid_argument("invalid stoul argument");
    }
    std::uint64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        if (value > 0xFFFFFFFFull) {
            throw std::out_of_range("stoul argument out of range");
        }
    }
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::uint32_t read_number(const std::string& path, const char* section, const char* key,
                          std::atomic<std::uint32_t>& setting)
{
    const auto text = ini_read_value(path, section, key);
    if (!text.empty()) {
        config::set(setting, parse_unsigned_setting(text));
    }
    return config::get(setting);
}

bool read_flag(const std::string& path, const char* section, const char* key, std::atomic<bool>& setting)
{
    const auto text = ini_read_value(path, section, key);
    if (!text.empty()) {
        config::set(setting, text != "0");
    }
    return config::get(setting);
}

} // namespace

std::uint32_t read_ini_fps(const std::string& path)
{
    return read_number(path, "recorder", "fps", config::fps);
}

std::uint32_t read_ini_kps(const std::string& path)
{
    return read_number(path, "recorder", "kps", config::kps);
}

std::uint32_t read_ini_total_seconds(const std::string& path)
{
    return read_number(path, "recorder", "total_seconds", config::total_seconds);
}

bool read_ini_store_video(const std::string& path)
{
    return read_flag(path, "recorder", "store_video", config::store_crash_video);
}

const std::string& read_ini_sub_type(const std::string& path)
{
    auto text = ini_read_value(path, "recorder", "sub_type");
    if (!text.empty()) {
        config::subtitle_type = std::move(text);
    }
    return config::subtitle_type;
}

bool read_ini_enable_microprofile(const std::string& path)
{
    return read_flag(path, "profiling", "enable_microprofile", config::enable_microprofile);
}

void write_ini_fps(const std::string& path, std::uint32_t value)
{
    ini_write_value(path, "recorder", "fps", value_text(value));
    config::set(config::fps, value);
}

void write_ini_kps(const std::string& path, std::uint32_t value)
{
    ini_write_value(path, "recorder", "kps", value_text(value));
    config::set(config::kps, value);
}

void write_ini_total_seconds(const std::string& path, std::uint32_t value)
{
    ini_write_value(path, "recorder", "total_seconds", value_text(value));
    config::set(config::total_seconds, value);
}

void write_ini_store_video(const std::string& path, bool value)
{
    ini_write_value(path, "recorder", "store_video", value ? "1" : "0");
    config::set(config::store_crash_video, value);
}

void write_ini_sub_type(const std::string& path, const std::string& value)
{
    ini_write_value(path, "recorder", "sub_type", value);
    config::subtitle_type = value;
}

} // namespace corvanta
