#include "platform/user_folders.h"

#include <windows.h>

namespace corvanta::platform {

std::wstring executable_path()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0) {
        return {};
    }
    return std::wstring(buffer, length < MAX_PATH ? length : MAX_PATH);
}

std::optional<std::wstring> user_profile_folder()
{
    constexpr DWORD room = 128;
    wchar_t buffer[room] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, room);
    // 0: missing (or empty); a result of `room` or more is the size the value would need.
    if (length == 0 || length >= room) {
        return std::nullopt;
    }
    return std::wstring(buffer, length);
}

} // namespace corvanta::platform
