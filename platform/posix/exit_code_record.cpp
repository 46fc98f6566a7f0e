/*
 * Names the shared-memory segment of a process from its pid, and reads that process's start time
 * from /proc to store in the record beside it.
 */
#include "platform/posix/exit_code_record.h"

#include <cstdio>
#include <cstdlib>

namespace corvanta::platform {
namespace exit_code_channel_detail {

std::string segment_name(std::uint32_t pid)
{
    // Pid 1234 gives "/corvanta_exit_1234".
    return "/corvanta_exit_" + std::to_string(pid);
}

std::optional<std::uint64_t> process_start_time(std::uint32_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    // The "e" mode opens the file close-on-exec under glibc.
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    char buffer[1024];
    // At most 1023 bytes are read, leaving room for the terminator.
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';

    // The command name (field 2) may hold spaces and parentheses, so count fields after its last ')'.
    std::string text(buffer, length);
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::size_t pos = name_end + 1;
    // Fields are split on spaces starting after the name, so field 3 is the first one found.
    for (int field = 3; field <= 22; ++field) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string::npos) {
            return std::nullopt;
        }
        const auto end = text.find(' ', pos);
        if (field == 22) {
            const std::string value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            char* parse_end = nullptr;
            const unsigned long long ticks = std::strtoull(value.c_str(), &parse_end, 10);
            // Field 22 must be all digits: empty text or a trailing non-digit gives no value.
            if (value.empty() || *parse_end != '\0') {
                return std::nullopt;
            }
            return ticks;
        }
        // A field before 22 that ends the text means the line is too short.
        if (end == std::string::npos) {
            return std::nullopt;
        }
        pos = end;
    }
    return std::nullopt;
}

} // namespace exit_code_channel_detail

} // namespace corvanta::platform
