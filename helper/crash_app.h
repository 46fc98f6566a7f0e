#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "helper/renderer_context.h"
#include "helper/shared_memory_context.h"
#include "platform/parent_process.h"

namespace corvanta::helper {

// The helper program: its options, and through run() (the parse callback) its whole life:
// set-up, the main loop and the crash output.
class crash_app : public CLI::App {
public:
    crash_app();
    ~crash_app() override;

    crash_app(const crash_app&) = delete;
    crash_app& operator=(const crash_app&) = delete;

private:
    void run();
    void read_config(const std::wstring& executable_directory);
    std::int32_t setup_and_run();
    std::int32_t main_loop();
    void check_parent();
    void save_crash_output(const std::string& crash_folder);

    std::string video_format;
    std::string video_resolution;
    std::string shared_memory_name;
    std::string rendering_api;
    std::wstring log_path;
    std::uint16_t fps = 0;
    std::uint16_t kps = 0;
    std::uint16_t video_length = 0;
    std::uint32_t parent_pid = 0;
    // Not a code until the parent is seen to end: a failed read is never taken for exit code 0.
    platform::parent_status parent_state;
    bool no_multithread_encoding = false;
    // Destroyed in reverse order: shared_memory is released first, then the renderer drops
    // the last reference, which unmaps the block.
    std::unique_ptr<renderer_context> renderer;
    std::shared_ptr<shared_memory_context> shared_memory;
    platform::parent_process parent_process;
};

}  // namespace corvanta::helper
