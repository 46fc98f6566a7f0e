#include "helper/crash_app.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "helper/log.h"
#include "helper/paths.h"

namespace corvanta::helper {

namespace {

struct copy_outcome {
    bool copied = false;
    // The failure lines, in the order they happened: logged by the caller once the log file is open again.
    std::vector<std::string> failures;
};

// The target's folder is created first; the copy is tried even when that fails, so the error of the copy
// itself is told too.
copy_outcome copy_file_to(const std::filesystem::path& source, const std::filesystem::path& target)
{
    copy_outcome outcome;
    std::error_code failure;
    std::filesystem::create_directories(target.parent_path(), failure);
    if (failure) {
        outcome.failures.push_back(fmt::format("Failure on create directory, reason: {}", failure.message()));
    }
    failure.clear();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure) {
        outcome.failures.push_back(fmt::format("Failure on copy file, reason: {}", failure.message()));
    }
    outcome.copied = !failure;
    return outcome;
}

} // namespace

void crash_app::save_crash_output(const std::string& crash_folder)
{
    const std::filesystem::path folder = utf8_path(crash_folder);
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
    const copy_outcome copy = copy_file_to(to_path(log_path), target);
    const bool reopened = open_log_file(target, true);
    if (!reopened) {
        // Back to the profile's log file, so that why the copy failed and the rest of the run are kept: the
        // helper that the library starts has no console.
        open_log_file(to_path(log_path), true);
    }
    for (const std::string& failure : copy.failures) {
        log_error("{}", failure);
    }
    if (!reopened) {
        log_warning("Failed to reopen log file.");
    }
    if (copy.copied) {
        log_info("Saving Logs...DONE!");
    } else {
        log_error("Saving Logs...FAILED!");
    }
}

} // namespace corvanta::helper
