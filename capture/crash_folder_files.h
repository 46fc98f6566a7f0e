#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include <corvanta/corvanta.h>

// The files that the library itself writes into a crash folder.
namespace corvanta::crash_handler {

inline constexpr const char* additional_info_file_name = "additional_info.json";
inline constexpr const char* session_id_file_name = "session_id";

// The crash folder joined with the log's file name, as UTF-8 text with forward slashes.
std::string log_copy_path(const std::string& game_log_path, const std::string& crash_folder);

// Each file below appears under its name only once it has been written whole: it is written as
// "<name>.partial" and renamed. A rename that another program blocks is tried again for up to
// `rename_patience` (platform/file_rename.h); a complete file whose rename still fails stays under its
// ".partial" name and counts as a failure.
inline constexpr std::chrono::milliseconds default_rename_patience{1000};

// 0, or log_copy_failed when the last copy attempt failed.
error::code copy_game_log(const std::string& crash_folder, const std::string& game_log_path,
                          std::chrono::milliseconds rename_patience = default_rename_patience);

// 0; shared_memory_missing (nothing written) without the shared-memory manager; additional_info_write_failed
// when the file could not be written.
error::code write_additional_info_file(const std::string& crash_folder,
                                       std::chrono::milliseconds rename_patience = default_rename_patience);

struct crash_url_info {
    std::string base_url;
    std::string crash_folder;
    std::string crash_guid;
    std::string log_source_file_path;

    static crash_url_info from_settings(const std::string& crash_folder);

    // Appends the crash link to the game log's copy when that copy exists.
    void append_to_log_copy() const;
    void write_url(std::ostream& out) const;
};

struct crash_session_info {
    std::string session_id;
    std::string crash_folder;

    static crash_session_info from_settings(const std::string& crash_folder);

    // 0, or session_id_write_failed.
    error::code write_session_id_file(std::chrono::milliseconds rename_patience = default_rename_patience) const;
};

} // namespace corvanta::crash_handler
