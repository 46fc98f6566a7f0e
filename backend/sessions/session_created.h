#pragma once

// What happens on the game's thread, inside `tick`, once a session request has its final answer.

#include <corvanta/corvanta.h>

#include "backend/http_response.h"
#include "backend/records/response_records.h"

#include <functional>
#include <string>
#include <vector>

namespace corvanta {

using session_callback_entry = std::function<void(const callback_http_response&, const char* session_id)>;

// Called in order after the answer has been applied: the game's own callback first (an empty entry
// when the game gave none), then the follow-ups of the session flow.
using session_callbacks = std::vector<session_callback_entry>;

using session_answer = http_comm::http_response<types::session_created_info>;

// Completion of start_new_session.
struct on_session_created {
    session_callbacks callbacks;
    void operator()(const session_answer& answer) const;
};

// Completion of start_new_session_on_editor.
struct on_session_created_on_editor {
    session_callbacks callbacks;
    void operator()(const session_answer& answer) const;
};

// Value of the answer's last trace header, whatever the letter case of its name; "" without one.
std::string find_trace_id(const std::vector<http_comm::http_header>& headers);

} // namespace corvanta
