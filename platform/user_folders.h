// Folders the helper derives from its environment.
#pragma once

#include <optional>
#include <string>

namespace corvanta::platform {

// Full path of the running executable. Windows: at most 260 wide characters (a longer path arrives cut);
// Linux: /proc/self/exe decoded as UTF-8. Empty when it cannot be read.
std::wstring executable_path();

// The user's profile folder: "USERPROFILE" on Windows (a value of 128 wide characters or more counts as
// missing), "HOME" on Linux. Empty optional when the variable is missing or unreadable.
std::optional<std::wstring> user_profile_folder();

} // namespace corvanta::platform
