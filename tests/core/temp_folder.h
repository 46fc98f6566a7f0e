// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace corvanta::testing {

// Owns one directory for its lifetime; copying is deleted so that no two objects remove the same
// folder.
class temp_folder {
public:
    temp_folder()
    {
        std::random_device random;
        // A random number in the name keeps separate folders, even those of separate test
        // processes, from meeting by chance.
        path_ = std::filesystem::temp_directory_path() / ("corvanta-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written when this
    // returns; binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file unchanged; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace corvanta::testing
