// A crash folder, and the game log copied into it, under folders named with letters outside ASCII.
#include "capture/crash_handler.h"
#include "core/config.h"
#include "core/narrow_path.h"
#include "testing/fixtures/temp_folder.h"
#include "tests/crash/crash_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace corvanta {
namespace {

namespace fs = std::filesystem;

TEST(crash_folder_path, a_crash_fills_its_folder_under_a_root_named_with_letters_outside_ascii)
{
    testing::temp_folder temp;
    // Latin letters the usual Windows code page holds, then letters it does not.
    for (const std::string name : {"Jogos de Jos\xC3\xA9", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}) {
        SCOPED_TRACE(name);
        const fs::path where = temp.path() / path_from_utf8(name);
        const fs::path game_log = where / path_from_utf8(name + ".log");
        fs::create_directories(where);
        testing::write_bytes(game_log, "boot\n");
        testing_support::crash_settings settings(utf8_from_path(where / "crashes"), utf8_from_path(game_log));

        crash_handler::crash_record record;
        crash_handler::handle_crash(record);

        const fs::path folder = where / "crashes" / "abc0001";
        EXPECT_EQ(path_from_utf8(config::crash_folder), folder);
        std::set<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.insert(entry.path().filename());
        }
        EXPECT_EQ(files, (std::set<fs::path>{"DxDiagOutput.txt", game_log.filename(), "session_id"}));
        EXPECT_EQ(testing::read_bytes(folder / game_log.filename()),
                  "boot\nCrash URL : https://backend.test/admin/crashes/abc");
    }
}

} // namespace
} // namespace corvanta
