/*
 * Plays the game's crash path. It writes a short game log, hands the kit that log's absolute path,
 * the crash GUID setting and two notes, and times one call to handle_crash. It then lists every
 * file in the crash folder the kit reports. The result depends only on whether four named files
 * exist there with a nonzero size.
 */
#include "crash_scene.h"

#include <corvanta/corvanta.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* game_log_name = "sample_game.log";

void write_game_log()
{
    // The name is relative, so the log lands in the current directory; trunc keeps only this run's
    // lines.
    std::ofstream log(game_log_name, std::ios::trunc);
    log << "[boot] sample game started\n";
    log << "[level] entering forest_02\n";
    log << "[error] null material on mesh rock_17\n";
}

std::string read_file(const fs::path& path)
{
    // Binary mode keeps the printed size equal to the byte count on disk, CR LF pairs included.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first lines of a text file; long reports (the hardware inventory) are cut short.
void print_head(const std::string& text, int max_lines)
{
    // After the loop, end is the position of the max_lines-th newline, or npos when the text has
    // fewer lines; the second branch reports the bytes after that newline.
    std::size_t end = 0;
    for (int line = 0; line < max_lines && end != std::string::npos; ++line)
        end = text.find('\n', end == 0 ? 0 : end + 1);
    if (end == std::string::npos) {
        std::printf("%s\n", text.c_str());
    } else {
        std::printf("%s\n[... %zu more bytes]\n", text.substr(0, end).c_str(), text.size() - end - 1);
    }
}

bool is_binary(const fs::path& path)
{
    return path.extension() == ".h264";
}

void print_folder(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    // Sorted so the listing order does not depend on the directory iterator.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto bytes = read_file(file);
        std::printf("--- %s (%zu bytes)\n", file.filename().string().c_str(), bytes.size());
        if (!is_binary(file))
            print_head(bytes, 24);
    }
}

// What a crash of a game with a session and a running helper must leave in its folder.
bool holds_crash_report(const fs::path& folder)
{
    bool complete = true;
    for (const char* name : {"CrashVideo.h264", "CrashVideo.vtt", "session_id", game_log_name}) {
        std::error_code failure;
        // Given an error_code, file_size reports a missing file through it instead of throwing,
        // and that counts as a failure here.
        if (fs::file_size(folder / name, failure) == 0 || failure) {
            std::printf("crash: %s is missing or empty\n", name);
            complete = false;
        }
    }
    return complete;
}

} // namespace

bool run_crash_scene()
{
    write_game_log();
    // The absolute form of the name the log was just written under.
    corvanta::config_set_log_source_file_path(fs::absolute(game_log_name).string().c_str());
    corvanta::config_set_crash_guid("sample-crash-");

    corvanta::update_additional_info("level", "forest_02");
    corvanta::update_additional_info("last_action", "opened the \"old\" chest");

    std::printf("crash: calling handle_crash\n");
    const auto start = std::chrono::steady_clock::now();
    corvanta::handle_crash();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The kit's paths are UTF-8.
    const std::string crash_folder = corvanta::config_get_crash_folder();
    // Built from char8_t so the bytes are read as UTF-8, not through the narrow code page.
    const fs::path folder = std::u8string(crash_folder.begin(), crash_folder.end());
    std::printf("crash: handle_crash took %.2f s and filled %s\n", seconds, folder.string().c_str());
    if (!fs::is_directory(folder)) {
        std::printf("crash: no crash folder was made\n");
        return false;
    }
    print_folder(folder);
    return holds_crash_report(folder);
}
