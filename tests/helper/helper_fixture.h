// What the tests of the real helper program share: a scratch folder that serves as the user's home, the
// two programs, and the helper's log read back as lines.
#pragma once

#include "child_process.h"

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::helper_testing {

inline const std::filesystem::path helper_program = CORVANTA_HELPER_PATH;
inline const std::filesystem::path parent_program = HELPER_TEST_PARENT_PATH;

class scratch_folder {
public:
    scratch_folder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("corvanta_helper_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
