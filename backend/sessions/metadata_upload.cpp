#include "backend/sessions/metadata_upload.h"

#include "backend/requests/request_senders.h"
#include "backend/sessions/metadata_file.h"
#include "core/config.h"
#include "core/narrow_path.h"
#include "platform/file_status.h"

#include <filesystem>
#include <system_error>

namespace corvanta {

namespace {

void report(metadata_upload_callback callback, bool created, bool uploaded, void* user_value)
{
    if (callback != nullptr) {
        callback(created, uploaded, user_value);
    }
}

error::code refuse(error::code result, metadata_upload_callback callback, void* user_value)
{
    report(callback, false, false, user_value);
    return result;
}

} // namespace

error::code upload_metadata_file(const std::string& path, const std::string& type,
                                 metadata_upload_callback callback, void* user_value)
{
    std::error_code failure;
    switch (platform::query_path(path, failure)) {
    case platform::path_presence::missing:
        return refuse(error::code::metadata_file_missing, callback, user_value);
    case platform::path_presence::error:
        throw std::filesystem::filesystem_error("exists", path_from_narrow(path), failure);
    case platform::path_presence::exists:
        break;
    }
    // The name is sent as UTF-8; in UTF-8, unlike in some ANSI code pages, a backslash byte is always a
    // separator.
    const std::string file_name = metadata_file_name(utf8_from_narrow(path));
    const std::uintmax_t size = std::filesystem::file_size(path_from_narrow(path), failure);
    if (failure) {
        return refuse(error::code::metadata_file_status_failed, callback, user_value);
    }
    if (size > metadata_file_size_limit) {
        return refuse(error::code::metadata_file_too_large, callback, user_value);
    }
    const std::string session_id = config::session_id;
    if (session_id.empty()) {
        return refuse(error::code::metadata_session_missing, callback, user_value);
    }
    return http_comm::send_create_session_metadata(
        config::base_url, config::namespace_, config::game_version_id, session_id, config::api_key,
        session_metadata_info{session_id, file_name, type},
        on_session_metadata_created{path, static_cast<std::uint64_t>(size), callback, user_value});
}

void on_session_metadata_created::operator()(
    const http_comm::http_response<types::create_session_metadata_info>& answer) const
{
    if (answer.status != 201) {
        report(callback, false, false, user_value);
        return;
    }
    // The transport reads the file while it sends it, off the game's thread. A file that vanished or
    // shrank since it was measured fails the upload there without sending it (reported as created, not
    // uploaded); a file that grew is cut to the measured size.
    const error::code sent = http_comm::send_file_upload_session_metadata(
        answer.data.url, path, size, on_metadata_file_uploaded{callback, user_value});
    // Once the transport is gone no answer will come; the game is still told the upload failed.
    if (sent != error::code::ok) {
        report(callback, true, false, user_value);
    }
}

void on_metadata_file_uploaded::operator()(const http_comm::http_response<void>& answer) const
{
    report(callback, true, answer.status == 200, user_value);
}

} // namespace corvanta
