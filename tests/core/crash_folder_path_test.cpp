// A crash folder, and the game log copied into it, under folders named with letters outside ASCII, given
// in UTF-8 or in the ANSI code page.
#include "capture/crash_handler.h"
#include "core/config.h"
#include "core/narrow_path.h"
#include "testing/fixtures/folder_names.h"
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
    // Each name gets its own subfolder under one temporary folder, removed with it.
    testing::temp_folder temp;
    const std::string temp_text = utf8_from_path(temp.path());
    for (const auto& [given, utf8] : testing::non_ascii_folder_names) {
        SCOPED_TRACE(utf8);
        // The real folder is built from the UTF-8 spelling, while root and the log path below use
        // given, the game's own encoding, so the handler must map both to the same place on disk.
        const fs::path where = temp.path() / fs::path(std::u8string(utf8.begin(), utf8.end()));
        const std::string log_name = utf8 + ".log";
        const fs::path game_log = where / fs::path(std::u8string(log_name.begin(), log_name.end()));
        fs::create_directories(where);
        testing::write_bytes(game_log, "boot\n");
        const std::string root = temp_text + "/" + given + "/crashes";
        testing_support::crash_settings settings(root, temp_text + "/" + given + "/" + given + ".log");

        crash_handler::crash_record record;
        crash_handler::handle_crash(record);

        // Expected under the real folder, whichever encoding root was given in.
        const fs::path folder = where / "crashes" / "abc0001";
        EXPECT_EQ(config::crash_folder, root + "/abc0001") << "the setting keeps the game's own text";
        std::set<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.insert(entry.path().filename());
        }
        // Exactly these three files, with the game log copied under its own name.
        EXPECT_EQ(files, (std::set<fs::path>{"DxDiagOutput.txt", game_log.filename(), "session_id"}));
        // The copy keeps the log's text and gets the crash line added after it.
        EXPECT_EQ(testing::read_bytes(folder / game_log.filename()),
                  "boot\nCrash URL : https://backend.test/admin/crashes/abc");
    }
}

} // namespace
} // namespace corvanta
