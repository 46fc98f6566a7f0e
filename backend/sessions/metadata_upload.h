#pragma once

// Uploading a file to the current session: the backend first names an upload address for it, then
// the file's bytes are sent there. The game learns the outcome only through its upload callback.

#include <corvanta/corvanta.h>

#include "backend/http_response.h"
#include "backend/records/response_records.h"

#include <cstdint>
#include <string>

namespace corvanta {

// 50 missing file, 51 size unknown, 52 above 3 GiB, 53 no session yet (each after calling the
// callback with false, false), else the send result. Raises std::filesystem::filesystem_error
// ("exists") when the path cannot be looked up for another reason than absence.
error::code upload_metadata_file(const std::string& path, const std::string& type,
                                 metadata_upload_callback callback, void* user_value);

// Answer of the create-metadata request: uploads the file to the address named.
struct on_session_metadata_created {
    std::string path;
    std::uint64_t size = 0;
    metadata_upload_callback callback = nullptr;
    void* user_value = nullptr;

    void operator()(const http_comm::http_response<types::create_session_metadata_info>& answer) const;
};

// Answer of the upload itself.
struct on_metadata_file_uploaded {
    metadata_upload_callback callback = nullptr;
    void* user_value = nullptr;

    void operator()(const http_comm::http_response<void>& answer) const;
};

} // namespace corvanta
