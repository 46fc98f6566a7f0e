/*
 * Implements the reader behind a file upload: open checks the file against the size to send and
 * rewinds it, read hands libcurl bytes until that size is reached, and seek lets libcurl restart
 * from an offset. Both callbacks keep position_ in step with the stream, so read never sends past
 * size_.
 */
#include "backend/curl_file_upload.h"

#include <algorithm>
#include <cstdio>

#include "core/narrow_path.h"

namespace corvanta::http_comm_impl {

bool file_upload_reader::open(const std::string& path, std::uint64_t size)
{
    file_.open(path_from_narrow(path), std::ios::binary);
    if (!file_ || !file_.seekg(0, std::ios::end)) {
        return false;
    }
    const auto length = file_.tellg();
    // A longer file is accepted and only its first size bytes go out; for example, a 120-byte file
    // opened with size 100 sends 100 bytes.
    if (length < 0 || static_cast<std::uint64_t>(length) < size || !file_.seekg(0)) {
        return false;
    }
    size_ = size;
    position_ = 0;
    return true;
}

std::size_t file_upload_reader::read(char* buffer, std::size_t size, std::size_t count, void* user_data)
{
    auto& reader = *static_cast<file_upload_reader*>(user_data);
    const std::uint64_t wanted = std::min<std::uint64_t>(size * count, reader.size_ - reader.position_);
    if (wanted == 0) {
        return 0;
    }
    reader.file_.read(buffer, static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::uint64_t>(reader.file_.gcount());
    if (got != wanted) {
        return CURL_READFUNC_ABORT;
    }
    reader.position_ += got;
    return static_cast<std::size_t>(got);
}

int file_upload_reader::seek(void* user_data, curl_off_t offset, int origin)
{
    auto& reader = *static_cast<file_upload_reader*>(user_data);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > reader.size_) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    // Clears the end-of-file or fail state left by an earlier read, without which seekg would
    // fail.
    reader.file_.clear();
    if (!reader.file_.seekg(static_cast<std::streamoff>(offset))) {
        return CURL_SEEKFUNC_FAIL;
    }
    reader.position_ = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

} // namespace corvanta::http_comm_impl
