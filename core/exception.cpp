/*
 * Defines error::exception, which stores its message in text; what() returns the same fixed string
 * for every instance, whatever the message.
 */
#include <corvanta/corvanta.h>

#include <utility>

namespace corvanta::error {

exception::exception(const char* message) : text(message) {}

exception::exception(std::string message) : text(std::move(message)) {}

exception::exception(const exception& other) : std::exception(other), text(other.text) {}

exception::~exception() = default;

const char* exception::what() const noexcept
{
    return "Unknown exception";
}

} // namespace corvanta::error
