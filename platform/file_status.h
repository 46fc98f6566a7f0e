// Existence checks that tell "not there" apart from "could not look".
#pragma once

#include <string>
#include <system_error>

namespace corvanta::platform {

enum class path_presence {
    exists,
    missing, // no such file, or a folder on the way is missing, or a name no file can have
    error,   // the query itself failed (access denied, I/O error, ...)
};

// Looks up the narrow path (core/narrow_path.h: UTF-8, or else the ANSI code page).
// `failure` holds the system error when the result is `error`.
path_presence query_path(const std::string& path, std::error_code& failure);

} // namespace corvanta::platform
