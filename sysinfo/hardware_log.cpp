/*
 * The inventory's log goes through one process-wide callback. Each write overload builds the
 * message from a printf-like format and at most one value: the text up to the first '%' is copied,
 * the value is streamed in its place, and the format resumes after the conversion that
 * skip_conversion measures. A null format becomes a fixed invalid-log message, and while no
 * callback is set every message is dropped. install_hardware_log_sink replaces the callback under
 * hardware_info_mutex, so it waits for a gathering that may be writing through the old one.
 */
#include "sysinfo/hardware_log.h"

#include "sysinfo/hardware_info_mutex.h"

#include <mutex>
#include <sstream>
#include <string>

namespace corvanta::iware::log {
namespace {

// Empty until set_callback runs; deliver checks it, so messages written before then are lost
// rather than called on an empty function.
callback current_callback;

const char* const invalid_format = "INVALID LOG: nullptr log format was given";

void deliver(const std::string& message)
{
    if (current_callback) {
        current_callback(severity::info, message.c_str());
    }
}

template <class Value>
void compose_and_deliver(const char* format, const Value& value)
{
    // A null format still yields a message, so a caller's mistake shows in the log instead of
    // being dereferenced.
    if (!format) {
        deliver(invalid_format);
        return;
    }
    std::ostringstream message;
    const char* position = format;
    // Copies literal characters up to the first conversion; for "Joystick ID\t\t\t\t: %d" and 5
    // the result is "Joystick ID\t\t\t\t: 5".
    while (*position != '\0' && *position != '%') {
        message << *position++;
    }
    // With no '%' in the format the value is not shown at all and the format is delivered as it
    // stands.
    if (*position == '%') {
        // The stream prints integers in decimal and a const char* as text, whatever the conversion
        // letter; the remainder is streamed as plain text, so any later '%' appears literally.
        message << value << skip_conversion(position + 1);
    }
    deliver(message.str());
}

} // namespace

void set_callback(callback sink)
{
    current_callback = std::move(sink);
}

const char* skip_conversion(const char* after_percent)
{
    // For "llu rest" both 'l's are skipped, then the 'u', leaving " rest"; for a format ending in
    // "%l" the result points at the terminator and never past it.
    while (*after_percent == 'l') {
        ++after_percent;
    }
    return *after_percent == '\0' ? after_percent : after_percent + 1;
}

void write(const char* format)
{
    // With no value to insert, a '%' in the format passes through unchanged.
    deliver(format ? format : invalid_format);
}

void write(const char* format, std::uint32_t value)
{
    compose_and_deliver(format, value);
}

void write(const char* format, std::int32_t value)
{
    compose_and_deliver(format, value);
}

void write(const char* format, std::uint64_t value)
{
    compose_and_deliver(format, value);
}

void write(const char* format, const char* text)
{
    // A missing text is written as nothing rather than handed to the stream, which would fail on it.
    compose_and_deliver(format, text ? text : "");
}

} // namespace corvanta::iware::log

namespace corvanta {

void install_hardware_log_sink()
{
    // The gathering thread holds this mutex for its whole run, so the callback is never swapped
    // while that thread is delivering through it.
    std::lock_guard lock(hardware_info_mutex);
    // The empty lambda accepts every message and does nothing with it.
    iware::log::set_callback([](iware::log::severity, const char*) {});
}

} // namespace corvanta
