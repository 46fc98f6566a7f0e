#include "helper/subtitle_saver.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "core/utilities.h"
#include "helper/file_in_progress.h"
#include "helper/log.h"
#include "helper/paths.h"
#include "helper/shared_memory_context.h"

namespace corvanta::helper {

namespace {

// Written in binary with explicit CR LF, so the file has the same bytes on every platform.
constexpr std::string_view line_break = "\r\n";
constexpr std::size_t mask_bits = 64;

bool valid_ring(const key_ring_view& keys)
{
    const auto length = static_cast<std::int64_t>(keys.masks.size());
    const auto inside = [length](std::int32_t index) { return index >= 0 && index < length; };
    return !keys.masks.empty() && keys.times_ms.size() == keys.masks.size() && inside(keys.read_index) &&
           inside(keys.write_index);
}

std::string cue_time(std::int64_t ms)
{
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// A key name as cue text: the game names keys freely, but a line break would end the cue (and could
// start a forged one), and '&', '<' and '>' are the cue's own markup ("-->" included), so they are
// written as the character references a reader shows as the characters themselves.
void append_key_name(std::string& text, std::string_view name)
{
    for (const char c : name) {
        switch (c) {
        case '\r':
        case '\n':
            text += ' ';
            break;
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        default:
            text += c;
        }
    }
}

std::string cue_text(std::uint64_t mask, std::span<const std::string> key_names)
{
    std::string text;
    const std::size_t named = std::min(key_names.size(), mask_bits);
    for (std::size_t key = 0; key < named; ++key) {
        if ((mask >> key) & 1u) {
            append_key_name(text, key_names[key]);
            text += ", ";
        }
    }
    return text;
}

std::string subtitle_text(const key_ring_view& keys, std::span<const std::string> key_names)
{
    std::string text = fmt::format("WEBVTT {0}{0}", line_break);
    const std::size_t length = keys.masks.size();
    auto position = static_cast<std::size_t>(keys.read_index);
    const auto write_index = static_cast<std::size_t>(keys.write_index);
    const std::int64_t origin = keys.times_ms[position];
    std::uint64_t previous = keys.masks[position];
    std::int64_t cue_start = 0;
    std::uint64_t cue_number = 0;
    while (position != write_index) {
        const std::uint64_t current = keys.masks[position];
        if (current != previous) {
            const std::int64_t now = keys.times_ms[position] - origin;
            text += fmt::format("{1}{0}{2} --> {3}{0}{4}{0}{0}", line_break, cue_number, cue_time(cue_start),
                                cue_time(now), cue_text(previous, key_names));
            ++cue_number;
            cue_start = now;
            previous = current;
        }
        position = (position + 1) % length;
    }
    return text;
}

} // namespace

std::error_code save_subtitle(const std::string& folder, const key_ring_view& keys,
                              std::span<const std::string> key_names)
{
    if (!valid_ring(keys)) {
        log_error("[Save Subtitle] Invalid argument given, cannot continue...");
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (folder.empty()) {
        log_error("[Save Subtitle] Invalid target directory, cannot continue...");
        return std::make_error_code(std::errc::invalid_argument);
    }

    const std::string path = folder + "/CrashVideo.vtt";
    // Opened by the path decoded from UTF-8, so a folder with characters outside the system's code page
    // is still found on Windows.
    const std::filesystem::path file_path = to_path(utf8_to_wide(path));
    if (file_path.empty()) {
        log_error("[Save Subtitle] Failed to create subtitle file, skipping subtitle creation. Error code: {}", EILSEQ);
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    file_in_progress file(file_path);
    if (!file.is_open()) {
        log_error("[Save Subtitle] Failed to create subtitle file, skipping subtitle creation. Error code: {}",
                  file.open_error().value());
        return file.open_error();
    }

    log_info("saving subtitle to: {}", path);
    const std::string text = subtitle_text(keys, key_names);
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (const auto failure = file.commit()) {
        if (file.is_whole()) {
            log_error("[Save Subtitle] Subtitle file complete but not renamed, kept as CrashVideo.vtt.partial: {}",
                      failure.message());
        } else {
            log_error("[Save Subtitle] Failed to write subtitle file.");
        }
        return failure;
    }
    return {};
}

std::error_code save_key_subtitle(const std::wstring& crash_folder, const key_ring_view& keys,
                                  const shared_memory_context& shared_memory)
{
    std::string folder = wide_to_utf8(crash_folder);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::vector<std::string> key_names;
    for (std::size_t key = 0; key < shared_memory.key_count(); ++key) {
        key_names.push_back(shared_memory.key_name(key));
    }
    return save_subtitle(folder, keys, key_names);
}

} // namespace corvanta::helper
