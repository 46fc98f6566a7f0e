// The log interface is accepted for compatibility: the library emits no messages. The compression hook
// is the game's own function, called on demand.
#include <corvanta/corvanta.h>

#include <atomic>

namespace corvanta {
namespace {

std::atomic<file_compression_function> compression_function{nullptr};

} // namespace

error::code set_log_callback(log::callback) { return error::code::ok; }

error::code set_log_severity(std::uint8_t) { return error::code::ok; }

void set_file_compression_function(file_compression_function function)
{
    compression_function.store(function);
}

// Only a 0 means the destination holds `destination_size` bytes of compressed data.
error::code compress_data(void* destination, int& destination_size, const void* source, int source_size)
{
    const auto function = compression_function.load();
    if (function == nullptr) {
        return error::code::compression_function_missing;
    }
    if (!function(destination, destination_size, source, source_size)) {
        return error::code::compression_failed;
    }
    return error::code::ok;
}

} // namespace corvanta
