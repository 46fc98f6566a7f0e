#include "capture/crash_folder_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/narrow_path.h"
#include "core/singleton.h"

namespace corvanta::crash_handler {

namespace fs = std::filesystem;

namespace {

constexpr int log_copy_passes = 10;

bool names_a_file(const std::string& path)
{
    return path_from_utf8(path).has_filename();
}

} // namespace

std::string log_copy_path(const std::string& game_log_path, const std::string& crash_folder)
{
    std::string text = utf8_from_path(path_from_utf8(crash_folder) / path_from_utf8(game_log_path).filename());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

error::code copy_game_log(const std::string& crash_folder, const std::string& game_log_path)
{
    if (!names_a_file(game_log_path))
        return error::code::ok;
    const fs::path source = path_from_utf8(game_log_path);
    const auto destination = path_from_utf8(log_copy_path(game_log_path, crash_folder));
    auto result = error::code::ok;
    for (int pass = 0; pass < log_copy_passes; ++pass) {
        std::error_code ec;
        if (!fs::exists(source, ec) || fs::exists(destination, ec))
            break;
        const bool copied = fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        result = copied && !ec ? error::code::ok : error::code::log_copy_failed;
    }
    return result;
}

error::code write_additional_info_file(const std::string& crash_folder)
{
    const auto manager = singleton<shared_mem::windows_impl>::get();
    if (!manager)
        return error::code::shared_memory_missing;
    auto text = manager->additional_info_json();
    if (text.empty())
        text = "{}";
    std::ofstream out(path_from_utf8(crash_folder + "/" + additional_info_file_name), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return error::code::ok;
}

crash_url_info crash_url_info::from_settings(const std::string& crash_folder)
{
    return {config::base_url, crash_folder, config::crash_guid, config::log_source_file_path};
}

void crash_url_info::append_to_log_copy() const
{
    if (!names_a_file(log_source_file_path))
        return;
    const auto copy = path_from_utf8(log_copy_path(log_source_file_path, crash_folder));
    std::error_code ec;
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

error::code crash_session_info::write_session_id_file() const
{
    std::ofstream out(path_from_utf8(crash_folder + "/" + session_id_file_name), std::ios::binary | std::ios::trunc);
    if (out && !session_id.empty()) {
        out.write(session_id.data(), static_cast<std::streamsize>(session_id.size()));
        out.flush();
    }
    return out ? error::code::ok : error::code::session_id_write_failed;
}

} // namespace corvanta::crash_handler
