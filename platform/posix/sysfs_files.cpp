/*
 * Small helpers for reading device information from sysfs and proc text files. They read a first
 * line or all lines, parse numbers strictly, resolve link targets and list folders in natural
 * order. A missing file gives an empty string, an empty list or no value, never an error.
 */
#include "platform/posix/sysfs_files.h"

#include "core/utilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace corvanta::platform::sysfs {
namespace {

std::string trimmed(std::string text)
{
    // Both ends are trimmed, so " 046d " becomes "046d".
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const auto start = std::find_if_not(text.begin(), text.end(), [&](char c) { return blank(c); });
    return std::string(start, text.end());
}

std::optional<std::uint32_t> parse(std::string text, int base)
{
    // A 0x or 0X prefix is accepted only in base 16: "0x8086" parses as 0x8086, and "046d" as
    // 1133.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number, so trailing characters, an empty string or a value beyond
    // 32 bits all give no value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string first_line(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    // A missing file leaves line empty, so the answer is an empty string.
    std::getline(in, line);
    return trimmed(line);
}

std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::optional<std::uint32_t> hex_value(const std::filesystem::path& file)
{
    return parse(first_line(file), 16);
}

std::optional<std::uint32_t> decimal_value(const std::filesystem::path& file)
{
    return parse(first_line(file), 10);
}

std::string link_name(const std::filesystem::path& link)
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

bool natural_less(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digit_a = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digit_b = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digit_a && digit_b) {
            const auto end_a = a.find_first_not_of("0123456789", i);
            const auto end_b = b.find_first_not_of("0123456789", j);
            auto run_a = a.substr(i, end_a == std::string::npos ? std::string::npos : end_a - i);
            auto run_b = b.substr(j, end_b == std::string::npos ? std::string::npos : end_b - j);
            // Leading zeros are removed but one digit is kept, so "000" becomes "0" and "007"
            // compares equal to "7".
            run_a.erase(0, std::min(run_a.find_first_not_of('0'), run_a.size() - 1));
            run_b.erase(0, std::min(run_b.find_first_not_of('0'), run_b.size() - 1));
            // Once leading zeros are gone, a longer run is the larger number: "2" comes before
            // "10" because it has fewer digits.
            if (run_a.size() != run_b.size()) {
                return run_a.size() < run_b.size();
            }
            if (run_a != run_b) {
                return run_a < run_b;
            }
            i = end_a == std::string::npos ? a.size() : end_a;
            j = end_b == std::string::npos ? b.size() : end_b;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // When one string is a prefix of the other, the shorter remainder sorts first, so "card"
    // precedes "card1".
    return a.size() - i < b.size() - j;
}

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // Passing an error_code ends iteration at the first failure instead of throwing, and the names
    // found so far are still sorted and returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

std::wstring wide(const std::string& utf8)
{
    return utf8_to_wide(utf8);
}

std::string hex_text(std::uint32_t value, int digits, bool prefix)
{
    char buffer[16];
    // %0*X pads with zeros to the given width: 0x46D with 4 digits gives "046D", or "0x046D" with
    // the prefix.
    std::snprintf(buffer, sizeof buffer, prefix ? "0x%0*X" : "%0*X", digits, value);
    return buffer;
}

} // namespace corvanta::platform::sysfs
