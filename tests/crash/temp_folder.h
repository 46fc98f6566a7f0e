// A fresh folder under the system's temporary directory, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace corvanta::testing_support {

class temp_folder {
public:
    temp_folder()
    {
        std::random_device random;
        // Two random_device draws make the folder name; create_directories also makes any missing
        // parents.
        path_ = std::filesystem::temp_directory_path() / ("corvanta_crash_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder()
    {
        // The error_code overload keeps the destructor from throwing when something cannot be
        // removed.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are deleted so that only one object removes the folder.
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path)
{
    // Binary mode keeps CRLF as it is, so tests can compare exact bytes. A missing file reads as
    // an empty string, because the failed stream ends the iteration at once.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncates any earlier contents, and writes the bytes without newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace corvanta::testing_support
