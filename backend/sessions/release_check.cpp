/*
 * Queues the release-information read with a callback that ignores the answer, so the send result
 * is all a caller learns.
 */
#include "backend/sessions/release_check.h"

#include "backend/requests/request_senders.h"
#include "core/config.h"

namespace corvanta {

namespace {

void on_release_json_checked(const http_comm::http_response<types::release_json>&) {}

} // namespace

error::code check_release_information()
{
    return http_comm::send_check_release_json(config::release_json_url, on_release_json_checked);
}

} // namespace corvanta
