// Runs the library's helper launch against the stub helper, with a record folder per test.
#pragma once

#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "core/utilities.h"
#include "platform/shared_memory.h"
#include "testing/fixtures/environment.h"
#include "testing/fixtures/wait.h"

#include "testing/fixtures/environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace corvanta::testing_support {

namespace fs = std::filesystem;

using testing::wait_until;

class stub_helper_test : public ::testing::Test {
protected:
    using manager = singleton<shared_mem::windows_impl>;

    void SetUp() override
    {
        records = fs::temp_directory_path() / ("corvanta_stub_" + make_guid_string(false));
        fs::create_directories(records);
        testing::set_environment("CORVANTA_STUB_RECORD_DIR", records.string());
        testing::unset_environment("CORVANTA_STUB_EXIT_CODE");
        testing::unset_environment("CORVANTA_STUB_LINGER_MS");

        config::set(config::enable_sdk, true);
        config::set(config::store_crash_video, true);
        config::set(config::fps, 5);
        config::set(config::kps, 10);
        config::set(config::total_seconds, 10);
        config::set(config::pid, testing::current_process_id());
        config::set(config::graphics_api_setting, 0);
        config::config_path.clear();
        config::corvanta_helper_path = CORVANTA_STUB_HELPER_PATH;

        shared_memory = manager::instance();
        platform::shared_memory_status status;
        mapping = platform::shared_memory_mapping::open_existing(shared_memory->name(), block_size, status);
        view = platform::shared_memory_view::map(mapping, block_size, status);
        ASSERT_TRUE(view);
    }

    void TearDown() override
    {
        shared_memory.reset();
        manager::reset();
        // The block went inactive with its manager: every stub leaves within a few milliseconds.
        EXPECT_TRUE(wait_until([&] { return count(".exit") == count(".args"); })) << "a stub outlived its test";
        testing::unset_environment("CORVANTA_STUB_RECORD_DIR");
        config::set(config::enable_sdk, false);
        config::set(config::store_crash_video, false);
        config::corvanta_helper_path.clear();
        std::error_code ignored;
        fs::remove_all(records, ignored);
    }

    shared_mem::helper_shared_block& block() const
    {
        return *static_cast<shared_mem::helper_shared_block*>(view.data());
    }

    std::size_t count(const std::string& suffix) const
    {
        std::size_t found = 0;
        for (const auto& entry : fs::directory_iterator(records)) {
            if (entry.path().extension() == suffix) {
                ++found;
            }
        }
        return found;
    }

    std::size_t launches() const { return count(".args"); }

    // The lines of every record file with this suffix, oldest process first is not guaranteed.
    std::vector<std::vector<std::string>> records_of(const std::string& suffix) const
    {
        std::vector<std::vector<std::string>> all;
        for (const auto& entry : fs::directory_iterator(records)) {
            if (entry.path().extension() != suffix) {
                continue;
            }
            std::ifstream in(entry.path());
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            all.push_back(lines);
        }
        return all;
    }

    // Publishes a texture and ticks once, as the game's first frame does; then waits until the stub
    // polls the block (it clears a pending stop request as it starts), unless it is meant to exit at once.
    void start_helper()
    {
        shared_memory->set_texture_handle(1);
        engine_tick(0.016f);
        ASSERT_TRUE(shared_memory->is_monitoring());
        const bool exits_at_once = std::getenv("CORVANTA_STUB_EXIT_CODE") != nullptr;
        ASSERT_TRUE(wait_until([&] { return launches() == 1 && (exits_at_once || count(".ready") == 1); }));
    }

    bool wait_for_helper_end()
    {
        return wait_until([&] { return !shared_memory->is_helper_alive(); });
    }

    static constexpr std::size_t block_size = sizeof(shared_mem::helper_shared_block);
    fs::path records;
    std::shared_ptr<shared_mem::windows_impl> shared_memory;
    platform::shared_memory_mapping mapping;
    platform::shared_memory_view view;
};

} // namespace corvanta::testing_support
