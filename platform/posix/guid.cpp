#include "platform/guid.h"

#include <sys/random.h>

namespace corvanta::platform {

std::optional<guid_bytes> create_guid()
{
    guid_bytes bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Version 4, RFC 4122 variant: the same shape the system GUID source produces.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

} // namespace corvanta::platform
