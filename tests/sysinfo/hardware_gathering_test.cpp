// The gathering runs once per process, so every scenario here runs in a fresh child process.
#include "sysinfo/hardware_info.h"

#include <corvanta/corvanta.h>

#include "core/config.h"
#include "sysinfo/dxdiag_report.h"
#include "sysinfo/system_facts.h"
#include "testing/fixtures/temp_folder.h"
#include "tests/sysinfo/fake_inventory.h"
#include "tests/sysinfo/gathering_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using iware::windxdiag::DxDiagInfo;
using testing_support::fake_counters;
using testing_support::fake_inventory;
using testing_support::fake_provider;
using testing_support::log_recorder;

using hardware_gathering_DeathTest = testing_support::fresh_process_test;
using testing_support::held_provider;

// Installs the fake inventory as the provider of the process-wide DxDiagInfo and returns the
// counters that provider bumps, so a test can see how often the provider was started and the root
// looked up. Call it before the gathering starts.
std::shared_ptr<fake_counters> use_fake_inventory()
{
    auto counters = std::make_shared<fake_counters>();
    DxDiagInfo::instance().use_provider(fake_provider(fake_inventory(), counters));
    return counters;
}

// Sums the eight lists. A full gathering of the fake inventory gives 1 display + 1 capture + 1
// sound + 1 sound capture + 2 drives + 1 input + 1 system + 1 USB root = 9; the USB root's child
// device is nested rather than counted.
std::size_t device_count(const hardware_info_lists& lists)
{
    return lists.display_devices.size() + lists.capture_devices.size() + lists.sound_devices.size() +
           lists.sound_capture_devices.size() + lists.drives.size() + lists.input_devices.size() +
           lists.system_devices.size() + lists.usb_devices.size();
}

// The machine's root container, except that opening the drive list raises.
class raising_drive_list final : public platform::dxdiag_container {
public:
    // Owns the wrapped root for as long as this container lives.
    explicit raising_drive_list(std::unique_ptr<platform::dxdiag_container> root) : root_(std::move(root)) {}

    std::unique_ptr<platform::dxdiag_container> child(std::wstring_view path) override
    {
        // The whole path is compared, so only the top-level lookup of the drive list raises.
        // Dotted paths such as the USB root's still reach the wrapped root.
        if (path == L"DxDiag_LogicalDisks") {
            throw std::runtime_error("drive list unreadable");
        }
        return root_->child(path);
    }
    // The remaining calls forward unchanged, so the other seven lists read exactly what the fake
    // holds.
    std::optional<std::uint32_t> child_count() override { return root_->child_count(); }
    std::optional<std::wstring> child_name(std::uint32_t index) override { return root_->child_name(index); }
    platform::dxdiag_value property(std::wstring_view name) override { return root_->property(name); }

private:
    std::unique_ptr<platform::dxdiag_container> root_;
};

// Expects one list's failure to be caught and logged once. Drives stay empty, the seven other
// devices are still gathered, and the run still ends with the last list's end message.
TEST_F(hardware_gathering_DeathTest, a_list_that_raises_stays_empty_and_the_others_are_still_gathered)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        auto machine = fake_provider(fake_inventory(), std::make_shared<fake_counters>());
        DxDiagInfo::instance().use_provider(
            [machine]() -> std::unique_ptr<platform::dxdiag_container> {
                // machine() is called on each provider call, so each start gets a fresh wrapped
                // root.
                return std::make_unique<raising_drive_list>(machine());
            });
        log_recorder log;
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_TRUE(hardware_info_cache().drives.empty());
        EXPECT_EQ(device_count(hardware_info_cache()), 7u) << "every device but the two drives";
        EXPECT_EQ(log.count("gather_hardware_info: a device list could not be read: drive list unreadable"), 1);
        EXPECT_EQ(log.messages.back(), "Gathering USB device properties end");
    });
}

// Two starts, then two stops. A count of 8 root lookups means each of the eight lists was walked
// once, so the second start neither ran a second gathering nor replaced the first. A third start
// after the stops leaves the count at 8, since the gathering runs once per process.
TEST_F(hardware_gathering_DeathTest, starts_once_and_the_stop_joins_the_one_gathering)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        const auto counters = use_fake_inventory();
        start_hardware_info_gathering();
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_EQ(counters->root_lookups, 8) << "one walk per list, once";
        const auto& cache = hardware_info_cache();
        EXPECT_EQ(cache.display_devices.size(), 1u);
        ASSERT_EQ(cache.capture_devices.size(), 1u);
        EXPECT_EQ(cache.capture_devices[0].szName, "Example Webcam");
        EXPECT_EQ(cache.drives.size(), 2u);
        EXPECT_EQ(cache.drives[0].total_space, 1000u);
        ASSERT_EQ(cache.usb_devices.size(), 1u);
        EXPECT_EQ(cache.usb_devices[0].children.size(), 1u);
        EXPECT_EQ(cache.system_devices[0].drivers.size(), 1u);
        EXPECT_EQ(device_count(cache), 9u);

        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_EQ(counters->root_lookups, 8) << "a later start gathers nothing";
    });
}

// A stop with nothing started must not start the provider or mark the gathering done. The report
// then returns dxdiag_report_not_written yet still leaves an empty file behind.
TEST_F(hardware_gathering_DeathTest, a_stop_without_a_start_creates_nothing_and_the_report_gives_45)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        const auto counters = use_fake_inventory();
        stop_hardware_info_gathering();
        EXPECT_FALSE(hardware_info_gathered());
        EXPECT_EQ(counters->starts, 0);
        testing::temp_folder temp;
        const auto file = temp.path() / dxdiag_report_file_name();
        EXPECT_EQ(write_dxdiag_report(file, std::chrono::steady_clock::now() + 1h), error::code::dxdiag_report_not_written);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
    });
}

// With the SDK off, the gathering ends at once without starting the provider. The done flag then
// holds even after the SDK is turned back on, so the next start gathers nothing. The report still
// succeeds, opening with the System section and ending with every device heading empty.
TEST_F(hardware_gathering_DeathTest, with_the_sdk_off_the_gathering_ends_empty_for_good)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, false);
        const auto counters = use_fake_inventory();
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_EQ(counters->starts, 0) << "the provider is not even started";
        config::set(config::enable_sdk, true);
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_EQ(device_count(hardware_info_cache()), 0u);

        testing::temp_folder temp;
        const auto file = temp.path() / "DxDiagOutput.txt";
        EXPECT_EQ(write_dxdiag_report(file, std::chrono::steady_clock::now() + 1h), error::code::ok);
        const auto text = testing::read_crlf_text(file);
        EXPECT_EQ(text.find("------\nSystem\n------\n                Operating System: " +
                            iware::read_os_info().full_name + "\n"),
                  0u);
        EXPECT_TRUE(text.ends_with("\n\n---------------\nDisplay Devices\n---------------\n"
                                   "-------------\nSound Devices\n-------------\n"
                                   "---------------------\nSound Capture Devices\n---------------------\n"
                                   "-----------------------\nDisplay Capture Devices\n-----------------------\n"
                                   "-------------------\nDirectInput Devices\n-------------------\n"
                                   "------------------------\nDisk & DVD/CD-ROM Drives\n------------------------\n"
                                   "-------------------\nDirectInput Devices\n-------------------\n"
                                   "-----------\nUSB Devices\n-----------\n"))
            << text;
    });
}

// Each list tries the provider's start on its own and logs one failure, which gives 8 starts and 8
// failure lines. The 24 messages are those eight plus sixteen others, running from the video start
// line to the USB end line.
TEST_F(hardware_gathering_DeathTest, a_provider_that_never_starts_leaves_empty_lists_and_one_message_each)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        auto counters = std::make_shared<fake_counters>();
        DxDiagInfo::instance().use_provider(fake_provider(fake_inventory(), counters, 1000));
        log_recorder log;
        start_hardware_info_gathering();
        stop_hardware_info_gathering();
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_EQ(device_count(hardware_info_cache()), 0u);
        EXPECT_EQ(counters->starts, 8) << "each list tries the start again";
        EXPECT_EQ(log.count("enumerate_devices: failed to initialise dxdiag_info"), 8);
        EXPECT_EQ(log.messages.front(), "Gather video properties start");
        EXPECT_EQ(log.messages.back(), "Gathering USB device properties end");
        EXPECT_EQ(log.messages.size(), 24u);
    });
}

// The held provider keeps the gathering inside its first list. A report with an hour's deadline
// must still be waiting after 100 ms, and query_cpu_name must be waiting too. Once released, the
// report's device sections must match what write_report_sections gives for the finished cache.
TEST_F(hardware_gathering_DeathTest, a_report_asked_for_during_the_gathering_waits_and_is_complete)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        auto counters = std::make_shared<fake_counters>();
        held_provider provider;
        provider.hold(counters);
        start_hardware_info_gathering();
        provider.wait_until_entered();

        testing::temp_folder temp;
        const auto file = temp.path() / "DxDiagOutput.txt";
        auto report = std::async(std::launch::async, [&] { return write_dxdiag_report(file, std::chrono::steady_clock::now() + 1h); });
        auto cpu_name = std::async(std::launch::async, [] { return std::string(query_cpu_name()); });
        EXPECT_EQ(report.wait_for(100ms), std::future_status::timeout);
        EXPECT_EQ(cpu_name.wait_for(0ms), std::future_status::timeout);
        provider.release();
        EXPECT_EQ(report.get(), error::code::ok);
        cpu_name.get();
        stop_hardware_info_gathering();

        // The System section holds live figures (free memory) that change between two reads.
        const auto device_sections = [](const std::string& text) { return text.substr(text.find("\n\n")); };
        std::ostringstream expected;
        write_report_sections(expected, read_report_system_facts(), hardware_info_cache());
        const auto written = testing::read_crlf_text(file);
        EXPECT_EQ(device_sections(written), device_sections(expected.str()));
        EXPECT_NE(written.find("           Card name: Render Card 9000\n"), std::string::npos);
    });
}

// stop_hardware_info_gathering is called while the gathering is held. It must block until the
// release and return only with all nine devices in the cache.
TEST_F(hardware_gathering_DeathTest, a_stop_during_the_gathering_returns_once_the_cache_is_full)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        auto counters = std::make_shared<fake_counters>();
        held_provider provider;
        provider.hold(counters);
        start_hardware_info_gathering();
        provider.wait_until_entered();
        auto releaser = std::async(std::launch::async, [&] {
            // The pause lets the stop begin waiting before the release, so the test exercises a
            // stop that blocks rather than one that arrives after the end.
            std::this_thread::sleep_for(100ms);
            provider.release();
        });
        stop_hardware_info_gathering();
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_EQ(device_count(hardware_info_cache()), 9u);
    });
}

// Two init_module calls with the graphics_api value the test calls null_recorder, then one
// shutdown. The single gathering walks each list once, and the recorder installed beforehand sees
// nothing because the sink installed by init_module takes the messages.
TEST_F(hardware_gathering_DeathTest, the_module_lifecycle_gathers_once_with_the_flag_and_discards_the_messages)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        config::set(config::enable_hardware_info_gathering, true);
        const auto counters = use_fake_inventory();
        log_recorder log;
        const auto null_recorder = static_cast<graphics_api>(7);
        ASSERT_EQ(init_module(null_recorder), error::code::ok);
        ASSERT_EQ(init_module(null_recorder), error::code::ok);
        EXPECT_EQ(shutdown_module(), error::code::ok);
        EXPECT_TRUE(hardware_info_gathered());
        EXPECT_EQ(counters->root_lookups, 8);
        EXPECT_EQ(device_count(hardware_info_cache()), 9u);
        EXPECT_TRUE(log.messages.empty()) << "the sink installed by init_module drops them";
    });
}

// The flag is read when init_module runs. Turning it on afterwards does not make the shutdown
// gather, and the provider is never started.
TEST_F(hardware_gathering_DeathTest, the_module_lifecycle_without_the_flag_at_start_gathers_nothing)
{
    EXPECT_IN_FRESH_PROCESS({
        config::set(config::enable_sdk, true);
        config::set(config::enable_hardware_info_gathering, false);
        const auto counters = use_fake_inventory();
        ASSERT_EQ(init_module(static_cast<graphics_api>(7)), error::code::ok);
        config::set(config::enable_hardware_info_gathering, true);
        EXPECT_EQ(shutdown_module(), error::code::ok);
        EXPECT_FALSE(hardware_info_gathered());
        EXPECT_EQ(counters->starts, 0);
    });
}

} // namespace
} // namespace corvanta
