// What the tests of the real helper program share: the two programs, and the helper's log read back as lines.
#pragma once

#include "child_process.h"
#include "testing/fixtures/environment.h"
#include "testing/fixtures/temp_folder.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::helper_testing {

using testing::temp_folder;
using testing::user_profile_variable;

// Standard output and error are text streams: Windows ends their lines with CR LF.
#if defined(_WIN32)
inline const std::string console_line_end = "\r\n";
#else
inline const std::string console_line_end = "\n";
#endif

// Absolute from the folder the suite starts in, so that a child started in another folder (or, under Wine,
// on another drive) still finds them.
inline const std::filesystem::path helper_program = std::filesystem::absolute(CORVANTA_HELPER_PATH);
inline const std::filesystem::path parent_program = std::filesystem::absolute(HELPER_TEST_PARENT_PATH);

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines of a text file the helper wrote: each must end in CR LF. A line without its CR keeps a visible
// mark, so a comparison shows it.
inline std::vector<std::string> text_file_lines(const std::string& text)
{
    std::vector<std::string> lines = lines_of(text);
    for (auto& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        } else {
            line += " <line ends without CR>";
        }
    }
    return lines;
}

// The lines the helper wrote to its console, each checked for the console's line end and cut before it.
inline std::vector<std::string> console_lines(const std::string& text)
{
#if defined(_WIN32)
    return text_file_lines(text);
#else
    return lines_of(text);
#endif
}

// The id of a game that is gone (its output goes to `output_folder`), and the error that opening it gives, as the helper logs it.
struct ended_game {
    std::uint32_t id;
    std::uint32_t error;
    std::string code_text;
};

inline ended_game ended_game_id([[maybe_unused]] const std::filesystem::path& output_folder)
{
#if defined(_WIN32)
    // Wine gives the id of an ended process to the next new process at once (the helper itself, often);
    // Windows hands out ids in multiples of four, so this one names no process there either.
    return {0xFFFFFFF3u, 87u, "0x57"}; // ERROR_INVALID_PARAMETER
#else
    std::uint32_t id = 0;
    {
        child_process game(parent_program, {"none"}, {}, output_folder, "ended_game");
        id = static_cast<std::uint32_t>(game.pid());
        game.send_line("exit 0");
        game.wait(std::chrono::seconds(10));
    }
    return {id, 3u, "0x03"}; // ESRCH
#endif
}

// The message texts of the helper's log lines, with the "[CorvantaHelper] [severity] " prefix checked
// and removed; a line of another shape is kept whole so that a comparison shows it.
inline std::vector<std::string> messages_of(const std::string& text)
{
    std::vector<std::string> messages;
    for (const auto& line : text_file_lines(text)) {
        static const std::string tag = "[CorvantaHelper] [";
        const auto severity_end = line.find("] ", tag.size());
        if (line.rfind(tag, 0) == 0 && severity_end != std::string::npos) {
            messages.push_back(line.substr(severity_end + 2));
        } else {
            messages.push_back(line);
        }
    }
    return messages;
}

// The messages from `first` on, up to and including `last` (or to the end when `last` is not found).
inline std::vector<std::string> messages_between(const std::vector<std::string>& messages, const std::string& first,
                                                 const std::string& last)
{
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& message : messages) {
        inside = inside || message == first;
        if (inside) {
            out.push_back(message);
            if (message == last) {
                break;
            }
        }
    }
    return out;
}

} // namespace corvanta::helper_testing
