// Source of fresh GUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace corvanta::platform {

// The 16 bytes in the order they are written as text (first part most significant byte first).
using guid_bytes = std::array<std::uint8_t, 16>;

// A new random GUID; empty when the system cannot make one.
std::optional<guid_bytes> create_guid();

} // namespace corvanta::platform
