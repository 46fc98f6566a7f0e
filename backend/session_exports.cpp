// Session exports: opening a session, the stored session id, metadata uploads and session updates.
#include <corvanta/corvanta.h>

#include "backend/requests/request_senders.h"
#include "backend/sessions/metadata_upload.h"
#include "backend/sessions/release_check.h"
#include "backend/sessions/session_created.h"
#include "backend/sessions/session_record.h"
#include "backend/sessions/session_updates.h"
#include "core/config.h"
#include "core/utilities.h"

namespace corvanta {

namespace {

// A null game callback becomes an empty entry, which the session answer handler skips while still
// running the library's own entries.
session_callback_entry game_entry(session_callback callback)
{
    return callback != nullptr ? session_callback_entry(callback) : session_callback_entry();
}

} // namespace

error::code start_new_session(session_callback callback)
{
    const new_session_info record = make_new_session_info();
    // Entries run in this order once the answer is handled, the game's first, whether or not a
    // session was created; each gets the response and a copy of the session id.
    session_callbacks callbacks{game_entry(callback), resend_pending_session_updates};
    return http_comm::send_create_new_session(config::base_url, config::namespace_, config::game_version_id,
                                              config::api_key, record, on_session_created{std::move(callbacks)});
}

error::code start_new_session_on_editor(session_callback callback)
{
    // Its answer is not waited for: the session goes out whatever becomes of it.
    check_release_information();
    const new_session_on_editor_info record = make_new_session_on_editor_info();
    // The editor session adds send_external_user_id_after_session, which runs after the game's
    // callback and before pending updates are resent.
    session_callbacks callbacks{game_entry(callback), send_external_user_id_after_session,
                                resend_pending_session_updates};
    return http_comm::send_create_new_session_on_editor(config::base_url, config::namespace_,
                                                        config::game_version_id, config::api_key, record,
                                                        on_session_created_on_editor{std::move(callbacks)});
}

const char* get_session_id()
{
    // Points into the stored id itself; a created session reassigns config::session_id, after
    // which a pointer returned earlier may no longer be valid.
    return config::session_id.c_str();
}

error::code upload_session_metadata(const std::string& path, const std::string& type,
                                    metadata_upload_callback callback, void* user_value)
{
    return upload_metadata_file(path, type, callback, user_value);
}

error::code update_existing_session_with_external_user_id(const char* external_user_id)
{
    if (external_user_id == nullptr) {
        // A null pointer stores nothing and sends nothing.
        return error::code::argument_missing;
    }
    // Stored before the send, so the setting keeps the new value even when the send is refused.
    config::external_user_id = external_user_id;
    return update_external_user_id(config::external_user_id);
}

error::code update_existing_session_with_distribution_platform_name(const char* platform_name)
{
    if (platform_name == nullptr) {
        return error::code::argument_missing;
    }
    // The copy made by to_lower_copy is what is stored and what is sent.
    config::distribution_platform_name = to_lower_copy(platform_name);
    return update_distribution_platform_name(config::distribution_platform_name);
}

} // namespace corvanta
