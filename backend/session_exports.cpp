// Placeholder until the session requests exist: every send reports the missing request pool.
#include <corvanta/corvanta.h>

#include "core/config.h"

namespace corvanta {

error::code start_new_session(session_callback) { return error::code::request_pool_missing; }
error::code start_new_session_on_editor(session_callback) { return error::code::request_pool_missing; }
const char* get_session_id() { return config::session_id.c_str(); }

error::code upload_session_metadata(const std::string&, const std::string&, metadata_upload_callback, void*)
{
    return error::code::request_pool_missing;
}

error::code update_existing_session_with_external_user_id(const char*) { return error::code::request_pool_missing; }

error::code update_existing_session_with_distribution_platform_name(const char*)
{
    return error::code::request_pool_missing;
}

} // namespace corvanta
