/*
 * Writes the library's own files into a crash folder: a copy of the game log, the crash link
 * appended to that copy, the shared memory's additional-info JSON and the session id. Each written
 * or copied file goes to a ".partial" name first and is then moved into place through
 * platform::replace_file, and the outcome becomes an error code. The link is appended only to an
 * existing log copy, so copy_game_log has to run before append_to_log_copy.
 */
#include "capture/crash_folder_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/narrow_path.h"
#include "core/singleton.h"
#include "platform/file_rename.h"

namespace corvanta::crash_handler {

namespace fs = std::filesystem;

namespace {

// Upper bound on copy attempts, so a log copy that keeps failing cannot hold the crash path
// forever.
constexpr int log_copy_passes = 10;

bool names_a_file(const std::string& path)
{
    // An empty path, or one ending in a separator, has no file name; callers then treat the log as
    // absent.
    return path_from_narrow(path).has_filename();
}

// A crash folder's files appear under their names only once complete: each is made under this name
// first and renamed into place, so a full disk or a killed game leaves no cut file that reads as whole.
// A complete file that cannot be renamed is kept under this name rather than lost.
fs::path partial_name(const fs::path& file)
{
    auto partial = file;
    partial += ".partial";
    return partial;
}

enum class file_outcome {
    written,
    not_written,
    // Complete, but it could not be renamed (another program holds it, ...): left under its temporary name.
    kept_partial,
};

file_outcome move_into_place(const fs::path& partial, const fs::path& file, std::chrono::milliseconds patience)
{
    return platform::replace_file(partial, file, patience) ? file_outcome::kept_partial : file_outcome::written;
}

file_outcome write_whole_file(const fs::path& file, std::string_view bytes, std::chrono::milliseconds patience)
{
    const auto partial = partial_name(file);
    {
        // The inner scope closes the stream before the rename, so the file is not still open when
        // it is moved into place.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close(), so a failure while writing or while flushing on close both count,
        // and the partial file is removed.
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return file_outcome::not_written;
        }
    }
    return move_into_place(partial, file, patience);
}

file_outcome copy_whole_file(const fs::path& source, const fs::path& destination, std::chrono::milliseconds patience)
{
    const auto partial = partial_name(destination);
    std::error_code failure;
    // overwrite_existing replaces a ".partial" file left over from an earlier pass or crash
    // instead of failing on it.
    if (!fs::copy_file(source, partial, fs::copy_options::overwrite_existing, failure) || failure) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return file_outcome::not_written;
    }
    return move_into_place(partial, destination, patience);
}

} // namespace

std::string log_copy_path(const std::string& game_log_path, const std::string& crash_folder)
{
    std::string text = utf8_from_path(path_from_narrow(crash_folder) / path_from_narrow(game_log_path).filename());
    // Backslashes become forward slashes, so on Windows "C:\\a\\log.txt" copied into
    // "D:/crash/0001" gives "D:/crash/0001/log.txt".
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

error::code copy_game_log(const std::string& crash_folder, const std::string& game_log_path,
                          std::chrono::milliseconds rename_patience)
{
    if (!names_a_file(game_log_path))
        return error::code::ok;
    const fs::path source = path_from_narrow(game_log_path);
    const auto destination = path_from_narrow(log_copy_path(game_log_path, crash_folder));
    auto result = error::code::ok;
    // Stops once the source is gone or the copy exists; a successful pass makes the next one stop
    // at this check. If the source is missing on the first pass, the result stays ok.
    for (int pass = 0; pass < log_copy_passes; ++pass) {
        std::error_code ec;
        // With an error code, exists() reports false on failure: an unreadable source ends the
        // loop, and an unreadable destination is treated as absent.
        if (!fs::exists(source, ec) || fs::exists(destination, ec))
            break;
        const auto outcome = copy_whole_file(source, destination, rename_patience);
        result = outcome == file_outcome::written ? error::code::ok : error::code::log_copy_failed;
        // Another pass would only wait on the same rename again.
        if (outcome == file_outcome::kept_partial)
            break;
    }
    return result;
}

error::code write_additional_info_file(const std::string& crash_folder, std::chrono::milliseconds rename_patience)
{
    const auto manager = singleton<shared_mem::windows_impl>::get();
    if (!manager)
        return error::code::shared_memory_missing;
    auto text = manager->additional_info_json();
    // An empty text becomes "{}", so the file is always valid JSON.
    if (text.empty())
        text = "{}";
    const auto file = path_from_narrow(crash_folder + "/" + additional_info_file_name);
    return write_whole_file(file, text, rename_patience) == file_outcome::written
               ? error::code::ok
               : error::code::additional_info_write_failed;
}

crash_url_info crash_url_info::from_settings(const std::string& crash_folder)
{
    return {config::base_url, crash_folder, config::crash_guid, config::log_source_file_path};
}

void crash_url_info::append_to_log_copy() const
{
    if (!names_a_file(log_source_file_path))
        return;
    const auto copy = path_from_narrow(log_copy_path(log_source_file_path, crash_folder));
    std::error_code ec;
    // Nothing is appended when there is no copy, and no copy is created here.
    if (!fs::exists(copy, ec))
        return;
    std::ofstream out(copy, std::ios::app);
    write_url(out);
    out.flush();
}

void crash_url_info::write_url(std::ostream& out) const
{
    out << "Crash URL : " << base_url << "/admin/crashes/" << crash_guid;
}

crash_session_info crash_session_info::from_settings(const std::string& crash_folder)
{
    return {config::session_id, crash_folder};
}

error::code crash_session_info::write_session_id_file(std::chrono::milliseconds rename_patience) const
{
    const auto file = path_from_narrow(crash_folder + "/" + session_id_file_name);
    return write_whole_file(file, session_id, rename_patience) == file_outcome::written
               ? error::code::ok
               : error::code::session_id_write_failed;
}

} // namespace corvanta::crash_handler
