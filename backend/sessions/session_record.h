#pragma once

// The machine and build description sent when a session opens.

#include "backend/records/request_bodies.h"

namespace corvanta {

// Both read the configuration and query the machine's facts now, on the caller's thread.
new_session_info make_new_session_info();
new_session_on_editor_info make_new_session_on_editor_info();

} // namespace corvanta
