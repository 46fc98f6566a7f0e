/*
 * Builds a WebVTT subtitle of the keys held and writes it into the crash folder. save_key_subtitle
 * converts the folder and gathers key names from the shared block. save_subtitle checks the ring
 * and the path, subtitle_text walks the ring from read_index to write_index turning each change of
 * mask inside the span into a cue, and the text is written through a file_in_progress whose commit
 * decides the result.
 */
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
// A mask has 64 bits, so key names past the 64th can never be shown as held.
constexpr std::size_t mask_bits = 64;

// The indices are used without further checks, so both must lie inside the arrays, and the two
// arrays must be of equal, non-zero length. A non-empty ring also keeps the modulo in
// subtitle_text from dividing by zero.
bool valid_ring(const key_ring_view& keys)
{
    const auto length = static_cast<std::int64_t>(keys.masks.size());
    const auto inside = [length](std::int32_t index) { return index >= 0 && index < length; };
    return !keys.masks.empty() && keys.times_ms.size() == keys.masks.size() && inside(keys.read_index) &&
           inside(keys.write_index);
}

// Formats a time as hours:minutes:seconds.millis, with hours not wrapped. For example, 3723004 ms
// gives 01:02:03.004.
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

// Lists the named keys whose bits are set, each followed by ", ". For example, mask 0b101 with
// names A, B and C gives "A, C, ", and mask 0 gives empty text.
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

std::string subtitle_text(const key_ring_view& keys, cue_span span, std::span<const std::string> key_names)
{
    std::string text = fmt::format("WEBVTT {0}{0}", line_break);
    const std::size_t length = keys.masks.size();
    auto position = static_cast<std::size_t>(keys.read_index);
    const auto write_index = static_cast<std::size_t>(keys.write_index);
    // Equal indices mean no samples, so only the header is written.
    if (position == write_index) {
        return text;
    }
    std::uint64_t cue_number = 0;
    const auto write_cue = [&](std::int64_t from, std::int64_t to, std::uint64_t mask) {
        text += fmt::format("{1}{0}{2} --> {3}{0}{4}{0}{0}", line_break, cue_number, cue_time(from), cue_time(to),
                            cue_text(mask, key_names));
        ++cue_number;
    };

    // The oldest sample's mask is the state at time 0 when no sample lies at or before the span's
    // start.
    std::uint64_t previous = keys.masks[position];
    // Skips every sample up to the span's start, keeping the latest one's mask as the state at
    // time 0.
    for (; position != write_index && keys.times_ms[position] <= span.start_ms; position = (position + 1) % length) {
        previous = keys.masks[position];
    }
    // From here on, times are relative to the span's start, so the span runs from 0 to end.
    const std::int64_t end = span.end_ms - span.start_ms;
    std::int64_t cue_start = 0;
    // For example, take a span of 1000 to 4000 with samples at 500 (mask 0), 2000 (mask 1) and
    // 5000 (mask 0). This gives cues 0 to 1000 with mask 0 and 1000 to 3000 with mask 1.
    for (; position != write_index; position = (position + 1) % length) {
        const std::int64_t now = keys.times_ms[position] - span.start_ms;
        // Samples at or after the span's end are not used; the last cue is closed at end below.
        if (now >= end) {
            break;
        }
        // Only a change of mask ends a cue; repeated samples with the same mask extend it.
        if (keys.masks[position] != previous) {
            write_cue(cue_start, now, previous);
            cue_start = now;
            previous = keys.masks[position];
        }
    }
    // Every cue_start set in the loop is below end, so this is skipped only when the span has no
    // length.
    if (end > cue_start) {
        write_cue(cue_start, end, previous);
    }
    return text;
}

} // namespace

std::error_code save_subtitle(const std::string& folder, const key_ring_view& keys, cue_span span,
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
    // An empty path is taken as a failed UTF-8 conversion and reported as an illegal byte
    // sequence.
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
    const std::string text = subtitle_text(keys, span, key_names);
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed commit is logged and returned; success returns an empty code.
    if (const auto failure = file.commit()) {
        file.log_commit_failure("[Save Subtitle]", "subtitle", failure);
        return failure;
    }
    return {};
}

std::error_code save_key_subtitle(const std::wstring& crash_folder, const key_ring_view& keys, cue_span span,
                                  const shared_memory_context& shared_memory)
{
    std::string folder = wide_to_utf8(crash_folder);
    // Backslashes become '/' to give the separator form save_subtitle takes.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::vector<std::string> key_names;
    // key_count() is already clamped to the block's slots, so every index here is one key_name
    // accepts.
    for (std::size_t key = 0; key < shared_memory.key_count(); ++key) {
        key_names.push_back(shared_memory.key_name(key));
    }
    return save_subtitle(folder, keys, span, key_names);
}

} // namespace corvanta::helper
