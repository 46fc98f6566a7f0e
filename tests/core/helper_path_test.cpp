// The helper program found and started from a folder whose name holds letters outside ASCII, given in
// UTF-8 or in the ANSI code page.
#include "capture/helper_shared_block.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "platform/shared_memory.h"
#include "testing/fixtures/folder_names.h"
#include "testing/fixtures/temp_folder.h"
#include "testing/fixtures/wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using manager = singleton<shared_mem::windows_impl>;

std::string utf8_text(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(helper_path, the_helper_starts_from_a_folder_named_with_letters_outside_ascii)
{
    config::config_path.clear();
    config::set(config::fps, 5);
    config::set(config::kps, 10);
    config::set(config::total_seconds, 10);
    testing::temp_folder folder;
    for (const auto& [given, utf8] : testing::non_ascii_folder_names) {
        SCOPED_TRACE(utf8);
        const fs::path where = folder.path() / fs::path(std::u8string(utf8.begin(), utf8.end()));
        fs::create_directories(where);
        const std::string program_name = fs::path(CORVANTA_STUB_HELPER_PATH).filename().string();
        fs::copy_file(CORVANTA_STUB_HELPER_PATH, where / program_name);
        const std::string program = utf8_text(folder.path()) + "/" + given + "/" + program_name;

        auto shared_memory = manager::instance();
        constexpr auto block_size = sizeof(shared_mem::helper_shared_block);
        platform::shared_memory_status status;
        const auto mapping = platform::shared_memory_mapping::open_existing(shared_memory->name(), block_size, status);
        const auto view = platform::shared_memory_view::map(mapping, block_size, status);
        ASSERT_TRUE(view);
        auto& block = *static_cast<shared_mem::helper_shared_block*>(view.data());
        // The helper clears it as it starts.
        shared_mem::store_release(block.stop_request, 1);

        // The stub does not watch the game's process, so any id the helper takes will do.
        EXPECT_EQ(shared_memory->launch_helper(1, program), error::code::ok);
        EXPECT_TRUE(testing::wait_until([&] { return shared_mem::load_acquire(block.stop_request) == 0; }))
            << "the helper never ran";

        EXPECT_EQ(shared_memory->request_helper_stop(), error::code::ok);
        EXPECT_TRUE(testing::wait_until([&] { return !shared_memory->is_helper_alive(); }));
        shared_memory.reset();
        manager::reset();
    }
}

} // namespace
} // namespace corvanta
