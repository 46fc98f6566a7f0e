/*
 * Sends the two session updates (the external user id and the distribution platform name) to the
 * session whose id is stored in the configuration, building each request from the base url,
 * namespace, game version id and API key also read from it. Each answer goes to a completion that
 * does nothing with it. The two resend functions serve as session callbacks and read the kept
 * values from the configuration when they run, so they send whatever the game set last.
 */
#include "backend/sessions/session_updates.h"

#include "backend/requests/request_senders.h"
#include "core/config.h"

namespace corvanta {

namespace {

// The outcome of an update is reported nowhere.
void on_session_updated(const http_comm::http_response<void>&) {}

} // namespace

error::code update_external_user_id(const std::string& external_user_id)
{
    // The id is copied once, so the emptiness check and the request use the same value.
    const std::string session_id = config::session_id;
    if (session_id.empty()) {
        return error::code::session_id_missing;
    }
    return http_comm::send_update_session_with_external_user_id(config::base_url, config::namespace_,
                                                                config::game_version_id, config::api_key,
                                                                session_id, external_user_id, on_session_updated);
}

error::code update_distribution_platform_name(const std::string& platform_name)
{
    const std::string session_id = config::session_id;
    if (session_id.empty()) {
        return error::code::session_id_missing;
    }
    return http_comm::send_update_session_with_distribution_platform_name(
        config::base_url, config::namespace_, config::game_version_id, config::api_key, session_id, platform_name,
        on_session_updated);
}

void resend_pending_session_updates(const callback_http_response&, const char*)
{
    // Each value is sent only when non-empty, and the returned codes are dropped, so a missing
    // session id passes without a report.
    if (const std::string external_user_id = config::external_user_id; !external_user_id.empty()) {
        update_external_user_id(external_user_id);
    }
    if (const std::string platform_name = config::distribution_platform_name; !platform_name.empty()) {
        update_distribution_platform_name(platform_name);
    }
}

void send_external_user_id_after_session(const callback_http_response&, const char*)
{
    if (const std::string external_user_id = config::external_user_id; !external_user_id.empty()) {
        update_external_user_id(external_user_id);
    }
}

} // namespace corvanta
