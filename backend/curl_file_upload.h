// The body of a file upload, read from disk while libcurl sends it: the file is opened for each
// attempt, so a retry starts again from its first byte and sees the file as it is then.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace corvanta::http_comm_impl {

class file_upload_reader {
public:
    // Opens the UTF-8 `path`. false when the file cannot be opened or holds fewer than `size` bytes now:
    // a file that shrank is never sent padded, and nothing of it goes out.
    bool open(const std::string& path, std::uint64_t size);

    // libcurl's read callback (`user_data` is the reader): the next bytes up to the size given to
    // open, then 0. A file that ends early (it shrank while being sent) aborts the transfer.
    static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* user_data);

    // libcurl's seek callback, used when it must send the body again (a resend on a new connection).
    static int seek(void* user_data, curl_off_t offset, int origin);

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace corvanta::http_comm_impl
