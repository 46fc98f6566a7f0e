/*
 * Converts between the helper's wide-text paths and std::filesystem paths, directly on Windows and
 * through UTF-8 elsewhere, and finds the executable's and user profile folders, giving empty text
 * when they cannot be had.
 */
#include "helper/paths.h"

#include "core/utilities.h"
#include "helper/log.h"
#include "platform/user_folders.h"

namespace corvanta::helper {

std::filesystem::path to_path(const std::wstring& text)
{
#ifdef _WIN32
    return std::filesystem::path(text);
#else
    return std::filesystem::path(wide_to_utf8(text));
#endif
}

std::wstring to_wide(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    return utf8_to_wide(path.string());
#endif
}

std::filesystem::path utf8_path(const std::string& text)
{
    return to_path(utf8_to_wide(text));
}

std::wstring executable_directory()
{
    std::wstring folder;
    // Any exception from the lookup or the conversions leaves the folder empty, so callers only
    // ever see text or nothing.
    try {
        const std::wstring executable = platform::executable_path();
        if (!executable.empty()) {
            folder = to_wide(to_path(executable).parent_path());
        }
    } catch (const std::exception&) {
        folder.clear();
    }
    // Cuts the text at its first null character; when there is none, find gives npos and the whole
    // text stays.
    folder = folder.substr(0, folder.find(L'\0'));
    if (folder.empty()) {
        log_error("Failed to get app dir, invalid directory...");
    }
    return folder;
}

std::wstring user_profile_directory()
{
    return platform::user_profile_folder().value_or(std::wstring());
}

} // namespace corvanta::helper
