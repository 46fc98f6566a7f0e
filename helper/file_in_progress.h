// A crash-folder file written under a temporary name ("<name>.partial") and renamed into place only once
// it is complete: a helper killed mid-save leaves the ".partial" file, never a cut file under the real
// name, so a reader can tell a whole file from a broken one.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace corvanta::helper {

class file_in_progress {
public:
    // Opens the temporary file for writing (binary, truncated); is_open() tells whether it opened, and
    // open_error() why not.
    explicit file_in_progress(std::filesystem::path target);
    // Removes the temporary file unless it was written whole.
    ~file_in_progress();
    file_in_progress(const file_in_progress&) = delete;
    file_in_progress& operator=(const file_in_progress&) = delete;

    bool is_open() const { return stream_.is_open(); }
    std::error_code open_error() const { return open_error_; }
    std::ofstream& stream() { return stream_; }

    // Closes the file and renames it to its target, replacing what was there; a rename that another
    // program blocks for a moment is tried again for up to a second. On a failed write the temporary file
    // is removed; a complete file whose rename still fails stays under its temporary name (is_whole()).
    // Either failure is returned; the target is then left untouched.
    std::error_code commit();

    // Whether the file was written and closed whole, renamed or not.
    bool is_whole() const { return whole_; }

    // Logs a failed commit() under `tag` ("[Save Video]") for its `kind` of file ("video"): a complete
    // file kept under its temporary name, or one that could not be written.
    void log_commit_failure(std::string_view tag, std::string_view kind, const std::error_code& failure) const;

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::ofstream stream_;
    std::error_code open_error_;
    bool whole_ = false;
};

} // namespace corvanta::helper
