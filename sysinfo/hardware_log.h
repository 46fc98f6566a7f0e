// The hardware inventory's own log channel: progress and provider failures, composed from printf-like
// formats with at most one argument and handed to one process-wide callback.
#pragma once

#include <cstdint>
#include <functional>

namespace corvanta::iware::log {

enum class severity : std::int32_t {
    info = 8, // the level of every message of the inventory
};

using callback = std::function<void(severity level, const char* message)>;

// Replaces the callback. Not synchronised with writers: call it while no gathering runs, or under
// hardware_info_mutex as install_hardware_log_sink does.
void set_callback(callback sink);

// The first conversion of `format` is replaced by the argument in its plain decimal or text form,
// whatever the conversion letter; the rest of the format stays as it is.
void write(const char* format);
void write(const char* format, std::uint32_t value);
void write(const char* format, std::int32_t value);
void write(const char* format, std::uint64_t value);
void write(const char* format, const char* text);

// The position after the conversion that starts at `after_percent`: every 'l' in a row, then one more
// character unless the format ends there.
const char* skip_conversion(const char* after_percent);

} // namespace corvanta::iware::log

namespace corvanta {

// Installs the sink that discards every message; waits for a gathering in progress.
void install_hardware_log_sink();

} // namespace corvanta
