/*
 * Moves `from` onto `to` with one std::filesystem::rename call and returns its error code, cleared
 * on success.
 */
#include "platform/file_rename.h"

namespace corvanta::platform {

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::chrono::milliseconds)
{
    std::error_code failure;
    std::filesystem::rename(from, to, failure);
    return failure;
}

} // namespace corvanta::platform
