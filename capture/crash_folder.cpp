#include "capture/crash_folder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "core/narrow_path.h"

namespace corvanta::crash_handler {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t min_index_digits = 4;

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view without_leading_zeros(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

bool less_number(std::string_view a, std::string_view b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string plus_one(std::string_view digits)
{
    std::string result(digits);
    for (auto it = result.rbegin(); it != result.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return result;
        }
        *it = '0';
    }
    return "1" + result;
}

// Our folders are the prefix followed only by digits, so the index is the all-digit rest of the name
// after the first place the prefix is found with such a rest. Later places give a suffix of the same
// digits, never a larger number. Names without such a rest were not made here and hold no index.
std::optional<std::string_view> index_in_name(std::string_view name, std::string_view prefix)
{
    for (auto at = name.find(prefix); at != std::string_view::npos && at < name.size(); at = name.find(prefix, at + 1)) {
        const auto rest = name.substr(at + prefix.size());
        if (all_digits(rest))
            return without_leading_zeros(rest);
    }
    return std::nullopt;
}

std::string file_name_of(const std::string& path)
{
    return utf8_from_path(path_from_narrow(path).filename());
}

} // namespace

crash_folder_finder::crash_folder_finder(std::string root, std::string prefix, bool using_editor,
                                         std::uint32_t engine_major_version, std::uint32_t engine_minor_version)
    : root_(std::move(root)),
      prefix_(std::move(prefix)),
      using_editor_(using_editor),
      engine_major_version_(engine_major_version),
      engine_minor_version_(engine_minor_version)
{
}

crash_folder_finder crash_folder_finder::from_settings()
{
    return crash_folder_finder(config::crash_folder, config::crash_guid, config::is_using_editor.load(std::memory_order_relaxed),
                               config::engine_major_version.load(std::memory_order_relaxed),
                               config::engine_minor_version.load(std::memory_order_relaxed));
}

std::string crash_folder_finder::effective_root() const
{
    return root_.empty() ? utf8_from_path(fs::current_path()) : root_;
}

std::vector<std::string> crash_folder_finder::list_subdirectories() const
{
    std::vector<std::string> directories;
    const fs::path root = path_from_narrow(effective_root());
    if (!fs::exists(root))
        return directories;
    for (const auto& entry : fs::directory_iterator(root)) {
        std::error_code unreadable;
        if (entry.is_directory(unreadable))
            directories.push_back(utf8_from_path(entry.path()));
    }
    return directories;
}

std::string crash_folder_finder::next_index(const std::vector<std::string>& subdirectories) const
{
    std::optional<std::string> highest;
    // The names are read back as UTF-8; the prefix is a narrow text as the root is.
    const std::string utf8_prefix = utf8_from_narrow(prefix_);
    for (const auto& directory : subdirectories) {
        const auto name = file_name_of(directory);
        const auto index = index_in_name(name, utf8_prefix);
        if (index && (!highest || less_number(*highest, *index)))
            highest = std::string(*index);
    }
    if (highest)
        return plus_one(*highest);
    // Inside the editor of an engine from 4.26 on, numbering starts at 0 instead of 1.
    const bool starts_below_zero = using_editor_ && !(engine_major_version_ == 4 && engine_minor_version_ < 26);
    return starts_below_zero ? "0" : "1";
}

std::string crash_folder_finder::folder_path(std::string index) const
{
    if (index.size() < min_index_digits)
        index.insert(0, min_index_digits - index.size(), '0');
    return effective_root() + "/" + prefix_ + index;
}

std::string crash_folder_finder::create_next_folder() const
{
    fs::create_directories(path_from_narrow(effective_root()));
    for (auto index = next_index(list_subdirectories());; index = plus_one(index)) {
        const auto folder = folder_path(index);
        std::error_code failure;
        const auto path = path_from_narrow(folder);
        if (fs::create_directory(path, failure))
            return folder;
        // Whatever holds the name now (a folder or a file), it is not ours to fill.
        if (failure && failure != std::errc::file_exists)
            throw fs::filesystem_error("create_directory", path, failure);
    }
}

} // namespace corvanta::crash_handler
