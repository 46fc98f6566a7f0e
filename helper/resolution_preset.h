#pragma once

#include <cstdint>
#include <string_view>
#include <system_error>

#include <boost/outcome/std_result.hpp>

namespace corvanta::helper {

namespace outcome = BOOST_OUTCOME_V2_NAMESPACE;

template <class T>
using result = outcome::std_result<T>;

enum class resolution_preset : std::uint8_t { p480 = 0, p720 = 1, p1080 = 2 };

// Exact, case-sensitive match of "480p", "720p" or "1080p"; anything else is
// std::errc::not_supported.
result<resolution_preset> parse_resolution(std::string_view text);

std::uint32_t resolution_width(resolution_preset preset);
std::uint32_t resolution_height(resolution_preset preset);

}  // namespace corvanta::helper
