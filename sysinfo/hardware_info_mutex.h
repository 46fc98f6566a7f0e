#pragma once

#include <mutex>

namespace corvanta {

// Held by the device-inventory gathering for its whole run, and by the fact getters that share the
// system queries with it, so a session start never reads the facts half-way through a gathering.
inline std::mutex hardware_info_mutex;

} // namespace corvanta
