/*
 * Tests how crash_folder_finder numbers crash folders and creates them. The numbering tests give
 * next_index a list of folder paths and check the decimal string it returns. The on-disk tests run
 * create_next_folder against a fresh temporary folder, where listing, link following and creation
 * all act on real entries. stale_listing_finder overrides list_subdirectories so that creation
 * meets names that are already taken.
 */
#include "capture/crash_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fixtures/temp_folder.h"

namespace corvanta::crash_handler {
namespace {

namespace fs = std::filesystem;
using testing::temp_folder;

// Builds a game finder, not the editor, with engine version 0.0. The first test shows that such a
// finder starts its numbering at "1" when no folder matches.
crash_folder_finder game_finder(std::string root, std::string prefix)
{
    return crash_folder_finder(std::move(root), std::move(prefix), false, 0, 0);
}

TEST(crash_folder_numbering, start_value_follows_editor_and_engine_version)
{
    // One row per editor flag and engine version, with the index expected when no folder exists
    // yet.
    struct start_case {
        bool editor;
        std::uint32_t major;
        std::uint32_t minor;
        const char* first_index;
    };
    // The game starts at 1 whatever the version. The editor starts at 0 for 5.0, 4.26, 3.9 and
    // 0.0, but at 1 for 4.25 and 4.0.
    const start_case cases[] = {
        {false, 5, 0, "1"}, {false, 4, 27, "1"}, {true, 5, 0, "0"}, {true, 4, 26, "0"},
        {true, 4, 25, "1"}, {true, 4, 0, "1"},  {true, 3, 9, "0"},  {true, 0, 0, "0"},
    };
    for (const auto& test : cases) {
        // Root and prefix play no part here, because every case passes an empty listing.
        const crash_folder_finder finder("/crashes", "abc", test.editor, test.major, test.minor);
        // The index comes back as text, so the expectations are strings; the streamed message
        // names the case that failed.
        EXPECT_EQ(finder.next_index({}), test.first_index) << test.editor << " " << test.major << "." << test.minor;
    }
}

TEST(crash_folder_numbering, counts_numbered_folders_holding_the_prefix)
{
    struct index_case {
        std::vector<std::string> folders;
        const char* next;
    };
    // The next index is the largest run of digits ending a name after the prefix, plus one. The
    // prefix may follow other text ("old_abc0005" gives 6), and leading zeros drop out
    // ("abc00000009" gives 10). Names with anything after the digits, or with no digits at all,
    // are ignored. Values past 32 and 64 bits still gain one exactly, so the sum is not held in a
    // fixed-width integer.
    const index_case cases[] = {
        {{"/r/abc0001", "/r/abc0002"}, "3"},
        {{"/r/abc0002", "/r/abc0001", "/r/xyz0009"}, "3"},
        {{"/r/old_abc0005"}, "6"},
        {{"/r/abc00000009"}, "10"},
        {{"/r/abc0000"}, "1"},
        {{"/r/abc12345"}, "12346"},
        {{"/r/abc", "/r/abcXYZ", "/r/abc0007_old", "/r/abc12x", "/r/abc-3"}, "1"},
        {{"/r/abc2147483647"}, "2147483648"},
        {{"/r/abc99999999999999999999999"}, "100000000000000000000000"},
        {{"/r/abc18446744073709551615", "/r/abc0004"}, "18446744073709551616"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(game_finder("/r", "abc").next_index(test.folders), test.next) << test.folders.front();
    }
}

TEST(crash_folder_numbering, editor_start_value_does_not_hold_back_existing_folders)
{
    // An editor on 5.1 would start at "0" with nothing on disk.
    const crash_folder_finder finder("/r", "abc", true, 5, 1);
    // With abc0000 present, the next index is 0 + 1, so the editor's start value only applies when
    // nothing matches.
    EXPECT_EQ(finder.next_index({"/r/abc0000"}), "1");
    EXPECT_EQ(finder.next_index({"/r/abc0004"}), "5");
}

TEST(crash_folder_numbering, empty_prefix_counts_every_numbered_folder)
{
    // The answer 13 comes from "0012"; "notes" has no digits to read.
    EXPECT_EQ(game_finder("/r", "").next_index({"/r/0001", "/r/0012", "/r/notes", "/r/v2"}), "13");
}

TEST(crash_folder_numbering, prefix_ending_in_digits_reads_only_the_index)
{
    // The digits are read after the prefix, not through it: "crash20003" gives 3 + 1 and not 20003
    // + 1. With "111234" the remainder after the first "11" is "1234", which gives 1235.
    EXPECT_EQ(game_finder("/r", "crash2").next_index({"/r/crash20003"}), "4");
    EXPECT_EQ(game_finder("/r", "11").next_index({"/r/111234"}), "1235");
}

TEST(crash_folder_finder_on_disk, missing_root_gives_the_first_folder)
{
    temp_folder temp;
    // A root that does not exist yet.
    const auto root = (temp.path() / "not_there").string();
    // The root is created along with the folder, and the two are joined with a forward slash.
    EXPECT_EQ(game_finder(root, "abc").create_next_folder(), root + "/abc0001");
    EXPECT_TRUE(fs::is_directory(root + "/abc0001"));
}

TEST(crash_folder_finder_on_disk, lists_only_directories_and_follows_links)
{
    temp_folder temp;
    fs::create_directory(temp.path() / "abc0001");
    fs::create_directory(temp.path() / "abc0002");
    fs::create_directory(temp.path() / "other0042");
    testing::write_bytes(temp.path() / "abc0040", "a file, not a folder");
    fs::create_directory(temp.path() / "elsewhere");
    // A link to a directory counts, so abc0007 is the highest match and the next folder is
    // abc0008.
    fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "abc0007");
    // A link whose target is missing is not a directory, so abc0050 is ignored. The file abc0040
    // and the other prefix's other0042 are ignored as well.
    fs::create_symlink(temp.path() / "missing", temp.path() / "abc0050");

    EXPECT_EQ(game_finder(temp.str(), "abc").create_next_folder(), temp.str() + "/abc0008");
}

// Another game crashing into the same root makes its folder between our listing and our creation.
class stale_listing_finder : public crash_folder_finder {
public:
    using crash_folder_finder::crash_folder_finder;
    // With an empty listing, every call first tries the starting index 1, whatever already exists
    // on disk.
    std::vector<std::string> list_subdirectories() const override { return {}; }
};

TEST(crash_folder_finder_on_disk, a_name_taken_meanwhile_is_left_to_its_maker)
{
    temp_folder temp;
    fs::create_directory(temp.path() / "abc0001");
    testing::write_bytes(temp.path() / "abc0001" / "session_id", "theirs");
    // abc0002 is taken by a file, so creation has to step past a folder and a non-folder alike.
    testing::write_bytes(temp.path() / "abc0002", "a file holds the next name");
    const stale_listing_finder finder(temp.str(), "abc", false, 0, 0);
    // Both taken names are skipped and abc0003 is made, which shows that creation moves to the
    // next number instead of reusing an existing entry.
    EXPECT_EQ(finder.create_next_folder(), temp.str() + "/abc0003");
    // The new folder is empty, so the other game's abc0001 was neither entered nor copied.
    EXPECT_TRUE(fs::is_empty(temp.path() / "abc0003"));
    EXPECT_EQ(testing::read_bytes(temp.path() / "abc0001" / "session_id"), "theirs");
}

TEST(crash_folder_finder_on_disk, entries_whose_type_cannot_be_read_are_skipped)
{
    temp_folder temp;
    fs::create_directory(temp.path() / "abc0004");
    // Reading where a looping link leads fails for every user, as a link into a folder the game may
    // not search does for the game.
    fs::create_symlink(temp.path() / "abc0009", temp.path() / "abc0009");
    // The self-referencing link is skipped instead of failing the listing, so abc0004 + 1 gives
    // abc0005.
    EXPECT_EQ(game_finder(temp.str(), "abc").create_next_folder(), temp.str() + "/abc0005");
}

TEST(crash_folder_finder_on_disk, root_is_used_as_set)
{
    temp_folder temp;
    // A trailing slash is kept, so the join yields a doubled slash; the root is not normalised.
    EXPECT_EQ(game_finder(temp.str() + "/", "abc").create_next_folder(), temp.str() + "//abc0001");
}

TEST(crash_folder_finder_on_disk, empty_root_means_the_current_directory)
{
    temp_folder temp;
    fs::create_directory(temp.path() / "abc0003");
    const auto previous = fs::current_path();
    // The working directory is changed only for the call and is put back before the checks, so
    // later tests run in the original directory.
    fs::current_path(temp.path());
    const auto folder = game_finder("", "abc").create_next_folder();
    fs::current_path(previous);

    // The result is absolute and is compared with the canonical temp path, because it is built
    // from the current directory and not from the path handed to current_path.
    EXPECT_EQ(fs::path(folder), fs::canonical(temp.path()) / "abc0004");
}

TEST(crash_folder_finder_on_disk, unreadable_root_raises_the_file_system_error)
{
    temp_folder temp;
    const auto root = temp.path() / "file_as_root";
    testing::write_bytes(root, "x");
    // A regular file as the root makes the listing fail, and the filesystem_error propagates out
    // of create_next_folder.
    EXPECT_THROW(game_finder(root.string(), "abc").create_next_folder(), fs::filesystem_error);
}

} // namespace
} // namespace corvanta::crash_handler
