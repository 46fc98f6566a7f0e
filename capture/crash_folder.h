#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::crash_handler {

// Picks the next numbered crash folder under the configured root: the prefix followed by an index of
// at least four zero-filled digits, one above every numbered folder already there.
class crash_folder_finder {
public:
    crash_folder_finder(std::string root, std::string prefix, bool using_editor,
                        std::uint32_t engine_major_version, std::uint32_t engine_minor_version);
    virtual ~crash_folder_finder() = default;

    // Built from the crash_folder, crash_guid, is_using_editor and engine version settings.
    static crash_folder_finder from_settings();

    // Creates the next folder (and the root, when missing) and returns its path. A folder that appears
    // meanwhile (another game crashing into the same root) is left to its maker: the next number is
    // taken. File-system failures raise std::filesystem::filesystem_error.
    std::string create_next_folder() const;

    // The index in decimal digits. Kept as text so that a folder named with a number of any length
    // still gets a successor instead of wrapping around onto an older folder.
    std::string next_index(const std::vector<std::string>& subdirectories) const;

    // Paths of the directories directly under the root (links followed); empty when the root does not
    // exist. An entry whose type cannot be read (a link into a folder the game may not search) is not
    // listed; other file-system failures raise std::filesystem::filesystem_error.
    virtual std::vector<std::string> list_subdirectories() const;

private:
    std::string folder_path(std::string index) const;

    // An empty setting means the game's current directory, never the file-system root.
    std::string effective_root() const;

    std::string root_;
    std::string prefix_;
    bool using_editor_;
    std::uint32_t engine_major_version_;
    std::uint32_t engine_minor_version_;
};

} // namespace corvanta::crash_handler
