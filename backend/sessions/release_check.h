#pragma once

// The release information read before an editor session opens. Its answer is parsed and then left
// alone: nothing in the library depends on it.

#include <corvanta/corvanta.h>

namespace corvanta {

// Queues the read of the release_json_url setting; the send result.
error::code check_release_information();

} // namespace corvanta
