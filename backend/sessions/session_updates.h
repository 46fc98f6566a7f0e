#pragma once

// Updates of an open session: the external user id and the distribution platform name. The game's
// last value of each is kept in the configuration and sent again after every session answer.

#include <corvanta/corvanta.h>

#include <string>

namespace corvanta {

// 57 when no session id is stored (nothing is sent), else the send result (0 queued, 10 no transport).
error::code update_external_user_id(const std::string& external_user_id);
error::code update_distribution_platform_name(const std::string& platform_name);

// Session callbacks, run after the game's own callback. Both ignore their arguments.
// Sends each kept, non-empty value to the stored session (nothing without one).
void resend_pending_session_updates(const callback_http_response& response, const char* session_id);
// Editor flow: sends the kept external user id once more, to the stored session (nothing without one).
void send_external_user_id_after_session(const callback_http_response& response, const char* session_id);

} // namespace corvanta
