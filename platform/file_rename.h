// Moving a finished file into place.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

namespace corvanta::platform {

// Renames `from` to `to`, replacing a file there; the last failure, or none. Windows refuses the rename
// while another handle without delete sharing is open on either file, and scanners, backup, sync and
// search tools open a file for a moment right after it is written: such a refusal is tried again, with
// short waits, until `patience` has passed. Linux never refuses a rename for an open file: one attempt.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::chrono::milliseconds patience);

} // namespace corvanta::platform
