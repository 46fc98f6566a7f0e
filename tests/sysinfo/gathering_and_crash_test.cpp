// The gathering's end against a start, and a crash reported while the gathering runs. The gathering
// runs once per process, so every scenario runs in a fresh child process.
#include "sysinfo/hardware_info.h"

#include "capture/crash_handler.h"
#include "core/config.h"
#include "sysinfo/dxdiag_report.h"
#include "sysinfo/system_facts.h"
#include "testing/fixtures/temp_folder.h"
#include "tests/sysinfo/gathering_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <locale>
#include <string>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using iware::windxdiag::DxDiagInfo;
using testing_support::fake_counters;
using testing_support::fake_inventory;
using testing_support::fake_provider;
using testing_support::held_provider;

using gathering_and_crash_DeathTest = testing_support::fresh_process_test;

// The end of a gathering once left a moment in which a start found neither flag set and replaced the
// still joinable thread, which ends the process. The window is a few instructions wide and there is one
// gathering per process, so a fresh process forks many children that each start again and again while
// their gathering ends; every child must exit normally.
#if !defined(_WIN32)
void start_while_the_gathering_ends()
{
    config::set(config::enable_sdk, false);
    start_hardware_info_gathering();
    for (int spin = 0; spin < 200'000 && !hardware_info_gathered(); ++spin) {
        start_hardware_info_gathering();
    }
    stop_hardware_info_gathering();
    std::_Exit(hardware_info_gathered() ? 0 : 1);
}

TEST_F(gathering_and_crash_DeathTest, starts_while_the_gathering_ends_leave_its_thread_alone)
{
    EXPECT_IN_FRESH_PROCESS({
        constexpr int children = 2000;
        int failed = 0;
        for (int child = 0; child < children; ++child) {
            const pid_t pid = fork();
            if (pid == 0) {
                start_while_the_gathering_ends();
            }
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++failed;
            }
        }
        EXPECT_EQ(failed, 0) << "of " << children << " children";
    });
}
#endif

void use_crash_settings(const std::filesystem::path& root)
{
    config::crash_folder = root.string();
    config::crash_guid = "abc";
    config::session_id.clear();
    config::log_source_file_path.clear();
}

// A crash inside the gathering, on its own thread: the report cannot wait for the gathering to end
// (that would be for ever), so it is left empty and the rest of the folder is still written.
TEST_F(gathering_and_crash_DeathTest, a_crash_on_the_gathering_thread_skips_the_report_and_fills_the_folder)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        testing::temp_folder temp;
        use_crash_settings(temp.path());
        std::promise<void> crash_handled;
        auto handled = crash_handled.get_future();
        auto inner = fake_provider(fake_inventory(), std::make_shared<fake_counters>());
        DxDiagInfo::instance().use_provider([&, inner] {
            static crash_handler::crash_record record;
            crash_handler::handle_crash(record);
            crash_handled.set_value();
            return inner();
        });
        start_hardware_info_gathering();
        if (handled.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "handle_crash on the gathering thread never returned";
            testing_support::leave_with_check_results();
        }
        stop_hardware_info_gathering();
        const auto folder = temp.path() / "abc0001";
        EXPECT_TRUE(std::filesystem::exists(folder / "session_id"));
        ASSERT_TRUE(std::filesystem::exists(folder / dxdiag_report_file_name()));
        EXPECT_EQ(std::filesystem::file_size(folder / dxdiag_report_file_name()), 0u);
    });
}

// A gathering that outlasts the crash path's budget: the crash handler gives up on the report at the
// end of the budget instead of waiting for the gathering, and still writes everything else.
TEST_F(gathering_and_crash_DeathTest, a_crash_during_a_long_gathering_waits_only_for_its_budget)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        testing::temp_folder temp;
        use_crash_settings(temp.path());
        held_provider provider;
        provider.hold(std::make_shared<fake_counters>());
        start_hardware_info_gathering();
        provider.wait_until_entered();

        auto crash = std::async(std::launch::async, [] {
            crash_handler::crash_record record;
            crash_handler::handle_crash(record, 300ms);
        });
        const bool returned = crash.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(returned) << "handle_crash waited for the whole gathering";
        EXPECT_FALSE(hardware_info_gathered()) << "the gathering is still held";
        const auto folder = temp.path() / "abc0001";
        EXPECT_TRUE(std::filesystem::exists(folder / "session_id"));
        ASSERT_TRUE(std::filesystem::exists(folder / dxdiag_report_file_name()));
        EXPECT_EQ(std::filesystem::file_size(folder / dxdiag_report_file_name()), 0u);
        provider.release();
        stop_hardware_info_gathering();
    });
}

// A game whose global locale groups digits ("34,359,738,368").
struct grouping_punctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(gathering_and_crash_DeathTest, report_numbers_ignore_the_game_s_global_locale)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        DxDiagInfo::instance().use_provider(fake_provider(fake_inventory(), std::make_shared<fake_counters>()));
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        const auto previous = std::locale::global(std::locale(std::locale::classic(), new grouping_punctuation));
        testing::temp_folder temp;
        const auto file = temp.path() / dxdiag_report_file_name();
        EXPECT_EQ(write_dxdiag_report(file, std::chrono::steady_clock::now() + 1h), error::code::ok);
        std::locale::global(previous);
        const auto text = testing::read_crlf_text(file);
        EXPECT_NE(text.find(" Total Space: 1000\n"), std::string::npos) << text;
        const std::string memory_label = "            Memory Total: ";
        const auto memory_at = text.find(memory_label);
        ASSERT_NE(memory_at, std::string::npos);
        const auto memory = text.substr(memory_at + memory_label.size(),
                                        text.find('\n', memory_at) - memory_at - memory_label.size());
        EXPECT_EQ(memory.find_first_not_of("0123456789"), std::string::npos) << memory;
    });
}

} // namespace
} // namespace corvanta
