#include "helper/crash_app.h"

#include <filesystem>

#include "helper/log.h"
#include "helper/paths.h"

namespace corvanta::helper {

namespace {

// True when the copy was made. The target's folder is created first; the copy is tried even when that
// fails, so the error of the copy itself is logged too.
bool copy_file_to(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::error_code failure;
    std::filesystem::create_directories(target.parent_path(), failure);
    if (failure) {
        log_error("Failure on create directory, reason: {}", failure.message());
    }
    failure.clear();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure) {
        log_error("Failure on copy file, reason: {}", failure.message());
        return false;
    }
    return true;
}

} // namespace

void crash_app::save_crash_output(const std::string& crash_folder)
{
    const std::filesystem::path folder = file_code_page_path(crash_folder);
    if (shared_mem::load_acquire(shared_memory->block()->store_crash_video) == 1) {
        const std::wstring wide_folder = to_wide(folder);
        if (const auto failure = renderer->save_subtitle(wide_folder)) {
            log_error("Failed saving subtitle. Error {}:{}", failure.category().name(), failure.message());
        }
        if (const auto failure = renderer->save_video(wide_folder)) {
            log_error("Failed saving video. Error {}:{}", failure.category().name(), failure.message());
        }
    }

    log_info("Saving Logs...");
    const std::filesystem::path target = folder / "corvanta_helper.log";
    close_log_file();
    const bool copied = copy_file_to(to_path(log_path), target);
    if (!open_log_file(target, true)) {
        log_warning("Failed to reopen log file.");
    }
    if (copied) {
        log_info("Saving Logs...DONE!");
    } else {
        log_error("Saving Logs...FAILED!");
    }
}

} // namespace corvanta::helper
