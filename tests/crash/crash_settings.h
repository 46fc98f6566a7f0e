// Crash-related settings for one test, put back to their load-time values afterwards.
#pragma once

#include <string>

#include "core/config.h"

namespace corvanta::testing_support {

// The constructor points the crash settings at the test's root and log, gives fixed values for the
// prefix and the backend, and turns crash reporting and the editor off. The destructor clears the
// text settings and turns crash reporting off again.
struct crash_settings {
    crash_settings(const std::string& root, const std::string& game_log)
    {
        config::crash_folder = root;
        // The tests expect "abc" as the prefix of folder names such as abc0001 and as the last
        // part of the crash URL.
        config::crash_guid = "abc";
        config::base_url = "https://backend.test";
        config::log_source_file_path = game_log;
        config::session_id.clear();
        config::config_path.clear();
        config::set(config::enable_crash_reporter, false);
        config::set(config::is_using_editor, false);
        // Game mode with engine version 0.0 makes the first folder abc0001.
        config::set(config::engine_major_version, 0);
        config::set(config::engine_minor_version, 0);
    }

    ~crash_settings()
    {
        // Only the text settings and the reporter flag are reset; the editor and version settings
        // keep whatever the test last set.
        for (auto* text : {&config::crash_folder, &config::crash_guid, &config::base_url,
                           &config::log_source_file_path, &config::session_id, &config::config_path})
            text->clear();
        config::set(config::enable_crash_reporter, false);
    }

    // Copies are deleted so that only one object clears the shared settings.
    crash_settings(const crash_settings&) = delete;
    crash_settings& operator=(const crash_settings&) = delete;
};

} // namespace corvanta::testing_support
