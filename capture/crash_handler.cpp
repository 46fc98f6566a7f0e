#include "capture/crash_handler.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/crash_folder.h"
#include "capture/crash_folder_files.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/ini_file.h"
#include "core/narrow_path.h"
#include "core/singleton.h"
#include "sysinfo/dxdiag_report.h"
#include "sysinfo/system_facts.h"

namespace corvanta::crash_handler {

namespace {

using manager_ptr = std::shared_ptr<shared_mem::windows_impl>;

constinit crash_record process_record;

// A step that fails must not keep the steps after it from running.
template <class Step>
void run_step(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// What is left of the crash path's budget, in the charged units of the helper wait.
std::chrono::nanoseconds charged_budget_until(std::chrono::steady_clock::time_point wait_until)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(wait_until - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::nanoseconds{0}) * 3 / 2;
}

bool helper_running(const manager_ptr& manager)
{
    return manager && !manager->is_inactive() && manager->is_helper_alive();
}

std::string make_crash_folder()
{
    const auto folder = crash_folder_finder::from_settings().create_next_folder();
    // Only a folder that exists replaces the setting: after a failure the next call must number under
    // the same root again, not inside the folder that could not be made.
    config::crash_folder = folder;
    return folder;
}

void hand_over_to_helper(shared_mem::windows_impl& manager, const std::string& folder,
                         std::chrono::steady_clock::time_point wait_until)
{
    // An unreadable ini file leaves the setting as it was.
    run_step([] { read_ini_store_video(config::config_path); });
    manager.set_store_crash_video(config::get(config::store_crash_video) ? 1 : 0);
    // A folder too long for the block is not signalled: the helper would save into the folder text
    // the block held before, or nowhere. The helper reads the block's folder as UTF-8.
    if (manager.set_crash_folder(utf8_from_narrow(folder)) != error::code::ok)
        return;
    manager.signal_crash();
    wait_for_helper([&manager] {
        helper_state state;
        state.alive = manager.is_helper_alive();
        state.done = manager.is_helper_done();
        return state;
    }, charged_budget_until(wait_until));
}

// A blocked rename waits only within what is left of the crash path's budget.
std::chrono::milliseconds rename_patience_until(std::chrono::steady_clock::time_point wait_until)
{
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(wait_until - std::chrono::steady_clock::now());
    return std::clamp(left, milliseconds::zero(), default_rename_patience);
}

// The game log is copied whether or not a helper took part, so a crash without video keeps its log.
void write_library_files(const std::string& folder, std::chrono::steady_clock::time_point wait_until)
{
    run_step([&] { copy_game_log(folder, config::log_source_file_path, rename_patience_until(wait_until)); });
    run_step([&] { crash_url_info::from_settings(folder).append_to_log_copy(); });
    run_step([&] { write_additional_info_file(folder, rename_patience_until(wait_until)); });
    run_step([&] {
        crash_session_info::from_settings(folder).write_session_id_file(rename_patience_until(wait_until));
    });
    run_step([&] { write_dxdiag_report(path_from_narrow(folder) / dxdiag_report_file_name(), wait_until); });
}

} // namespace

helper_wait_result wait_for_helper(const std::function<helper_state()>& probe, std::chrono::nanoseconds budget)
{
    using clock = std::chrono::steady_clock;
    std::chrono::nanoseconds charged{0};
    // Each poll is timed from the end of the one before, so that no wall-clock time escapes the charge.
    auto poll_start = clock::now();
    for (;;) {
        // The probe reads alive before done: a helper that sets the byte and exits is never taken as gone.
        const auto state = probe();
        if (state.done)
            return helper_wait_result::done;
        if (!state.alive)
            return helper_wait_result::helper_gone;
        const auto poll_end = clock::now();
        const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(poll_end - poll_start);
        charged += duration + duration / 2;
        if (charged >= budget)
            return helper_wait_result::timed_out;
        poll_start = poll_end;
    }
}

void handle_crash(crash_record& record, std::chrono::nanoseconds budget) noexcept
{
    if (record.folder_filled.load())
        return;
    const auto wait_until = std::chrono::steady_clock::now() + budget * 2 / 3;
    try {
        const auto manager = singleton<shared_mem::windows_impl>::get();
        const bool helper_alive = helper_running(manager);
        if (!config::session_id.empty() && !config::get(config::enable_crash_reporter)) {
            if (helper_alive)
                manager->suspend();
            return;
        }
        const auto folder = make_crash_folder();
        if (helper_alive)
            run_step([&] { hand_over_to_helper(*manager, folder, wait_until); });
        write_library_files(folder, wait_until);
        record.folder_filled.store(true);
    } catch (...) {
        // Without a folder there is nothing to fill; the record stays open so a later call tries again.
    }
}

void handle_crash() noexcept
{
    handle_crash(process_record);
}

} // namespace corvanta::crash_handler
