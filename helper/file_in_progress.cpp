/*
 * Implements the write-then-rename file: the constructor opens the target path with ".partial"
 * appended, commit() closes it, marks it whole only when the close succeeded and then renames it
 * over the target, and the destructor deletes the temporary file unless commit() got that far.
 */
#include "helper/file_in_progress.h"

#include "helper/log.h"
#include "platform/file_rename.h"

#include <cerrno>

namespace corvanta::helper {

namespace {

// Two files per crash save: within the time the library waits for the helper.
constexpr std::chrono::seconds rename_patience{1};

// errno is cleared before each open or close, so a nonzero value comes from that step; a stream
// failure with no errno is reported as io_error.
std::error_code last_error()
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

} // namespace

file_in_progress::file_in_progress(std::filesystem::path target)
    : target_(std::move(target)), temporary_(target_)
{
    temporary_ += ".partial";
    errno = 0;
    stream_.open(temporary_, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream_.is_open()) {
        open_error_ = last_error();
    }
}

file_in_progress::~file_in_progress()
{
    if (!whole_) {
        stream_.close();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

std::error_code file_in_progress::commit()
{
    errno = 0;
    stream_.close();
    if (stream_.fail()) {
        return last_error();
    }
    // Set before the rename so that a failed rename keeps the complete file instead of the
    // destructor deleting it.
    whole_ = true;
    return platform::replace_file(temporary_, target_, rename_patience);
}

void file_in_progress::log_commit_failure(std::string_view tag, std::string_view kind,
                                          const std::error_code& failure) const
{
    if (whole_) {
        log_error("{} Complete {} file not renamed, kept as {}: {}", tag, kind, temporary_.filename().string(),
                  failure.message());
    } else {
        log_error("{} Failed to write {} file.", tag, kind);
    }
}

} // namespace corvanta::helper
