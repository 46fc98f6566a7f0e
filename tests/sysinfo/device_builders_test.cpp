/*
 * Tests the per-device builders, each of which reads named properties from one provider container
 * into a record and logs a line per property. The fixture builds a fake container tree, opens the
 * container at a path with a fresh fake provider, and keeps it alive in `opened` so the raw
 * pointer stays valid for the whole test. A log_recorder made just before a builder call captures
 * that call's log lines, so tests can check both the exact text and the exact count. The cases
 * cover type-strict reads, null containers, drive-size parsing, the capture filter and USB and
 * system-device subtrees.
 */
#include "sysinfo/device_builders.h"

#include "tests/sysinfo/fake_dxdiag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvanta::iware {
namespace {

using testing_support::fake_counters;
using testing_support::fake_node;
using testing_support::fake_provider;
using testing_support::log_recorder;
using windxdiag::DxDiagInfo;

// The separator line that begins each device's log block, as messages[0] and the USB log show.
const std::string dashes(43, '-');

class tree_fixture : public ::testing::Test {
protected:
    // Shared by every provider the fixture makes, so `info` and each open() count starts and live
    // containers in one place.
    std::shared_ptr<fake_counters> counters = std::make_shared<fake_counters>();
    // The builders' own walks start below the container they are given; this provider only has to start.
    DxDiagInfo info{fake_provider(fake_node{}, counters)};
    // Owns each container open() returns; the builders get only raw pointers, which stay valid
    // until the fixture is destroyed.
    std::vector<std::unique_ptr<windxdiag::container>> opened;

    // The container at `path` in a provider made of `tree`, kept open for the test.
    windxdiag::container* open(const fake_node& tree, std::wstring_view path)
    {
        // Calling the opener gives a temporary root that dies at the end of the statement; the
        // child outlives it because each fake container holds the tree through a shared pointer.
        opened.push_back(fake_provider(tree, counters)()->child(path));
        // EXPECT is used because ASSERT cannot appear in a function that returns a value; a failed
        // lookup still stores and returns a null pointer.
        EXPECT_TRUE(opened.back()) << "no container at the path";
        return opened.back().get();
    }

    bool contains(const std::vector<std::string>& messages, const std::string& line)
    {
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
};

using builder_test = tree_fixture;

// The width is stored signed while the builder reads it unsigned, so this test shows that a value
// of the wrong type falls back to the default.
TEST_F(builder_test, display_device_reads_every_property_in_order_with_its_line)
{
    fake_node root;
    root.add(L"Display")
        .set(L"szDeviceName", std::wstring(L"\\\\.\\DISPLAY1"))
        .set(L"szDescription", std::wstring(L"Render Card 9000"))
        .set(L"dwWidth", std::int32_t{2560}) // signed where unsigned is expected: not taken
        .set(L"dwHeight", std::uint32_t{1440})
        .set(L"lDriverSize", std::int32_t{-1})
        .set(L"bCanRenderWindow", true)
        .set(L"szTestResultD3D9English", std::wstring(L"Not run"));
    log_recorder log;
    const auto device = video::read_device(info, open(root, L"Display"));

    EXPECT_EQ(device.szDeviceName, "\\\\.\\DISPLAY1");
    EXPECT_EQ(device.szDescription, "Render Card 9000");
    // 2560 was set as int32, so the unsigned reader does not take it and the record keeps 0.
    EXPECT_EQ(device.dwWidth, 0u);
    EXPECT_EQ(device.dwHeight, 1440u);
    EXPECT_EQ(device.lDriverSize, -1);
    EXPECT_TRUE(device.bCanRenderWindow);
    // bDriverBeta is never set in the tree, so it reads as false; szManufacturer below likewise
    // reads as an empty string.
    EXPECT_FALSE(device.bDriverBeta);
    EXPECT_EQ(device.szTestResultD3D9English, "Not run");
    EXPECT_EQ(device.szManufacturer, "");

    // Unset properties still get a line, as Driver Beta shows: 73 lines in total, with the
    // separator first.
    ASSERT_EQ(log.messages.size(), 73u);
    EXPECT_EQ(log.messages[0], dashes);
    EXPECT_EQ(log.messages[1], "Device Name                : \\\\.\\DISPLAY1");
    EXPECT_EQ(log.messages[13], "Display Width              : 0");
    EXPECT_EQ(log.messages[14], "Display Height             : 1440");
    // The record keeps -1, but this log line prints it as 18446744073709551615, which is 2^64 − 1,
    // the same bits read as an unsigned 64-bit value.
    EXPECT_EQ(log.messages[26], "Driver Size                : 18446744073709551615");
    EXPECT_EQ(log.messages[32], "Can Render Window          : Yes");
    EXPECT_EQ(log.messages[33], "Driver Beta                : No");
    EXPECT_EQ(log.messages[72], "Test Result D3D9 English   : Not run");
}

// Sound switches print as On or Off, except the default-playback flag, which prints Yes like the
// video flags.
TEST_F(builder_test, sound_device_writes_switches_as_on_off_and_the_level_signed)
{
    fake_node root;
    root.add(L"Sound")
        .set(L"szDescription", std::wstring(L"Speakers"))
        .set(L"lAccelerationLevel", std::int32_t{-1})
        .set(L"bDefaultSoundPlayback", true)
        .set(L"bEAX20Source", true)
        .set(L"dwMaxSecondarySampleRate", std::uint32_t{192000});
    log_recorder log;
    const auto device = sound::read_device(info, open(root, L"Sound"));
    EXPECT_EQ(device.lAccelerationLevel, -1);
    EXPECT_EQ(device.dwMaxSecondarySampleRate, 192000u);
    // 29 lines whatever the tree holds; only five properties are set here.
    ASSERT_EQ(log.messages.size(), 29u);
    EXPECT_EQ(log.messages[20], "Acceleration Level         : -1");
    EXPECT_EQ(log.messages[21], "Use Default Sound Playback : Yes");
    // Voice Manager is not set, so it reads false and prints Off.
    EXPECT_EQ(log.messages[23], "Voice Manager              : Off");
    EXPECT_EQ(log.messages[25], "EAX 2.0 Source             : On");
}

TEST_F(builder_test, a_null_container_gives_the_default_record_without_reading)
{
    // An opener that never yields a root, so any builder that tried to read would fail to start.
    DxDiagInfo none([] { return std::unique_ptr<windxdiag::container>(); });
    log_recorder log;
    EXPECT_EQ(video::read_device(none, nullptr).szDeviceName, "");
    EXPECT_EQ(sound::read_capture_device(none, nullptr).lNumBytes, 0);
    EXPECT_EQ(drive::read_device(none, nullptr).total_space, 0u);
    EXPECT_FALSE(input::read_device(none, nullptr).bAttached);
    EXPECT_TRUE(system_device::read_device(none, nullptr).drivers.empty());
    EXPECT_TRUE(device::gather_driver_files(none, nullptr).empty());
    // Checked before the USB call: the six calls above logged nothing at all for a null container.
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(usb::read_device_tree(none, nullptr).children.empty());
    // The USB tree reader alone logs its start and end pair even when given no container.
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Reading USB devices start", "Reading USB devices end"}));
}

TEST_F(builder_test, drive_sizes_are_read_from_their_text)
{
    // Parsing skips leading spaces, takes a '+', and stops at the first non-digit, so "123abc"
    // gives 123. Text that overflows 64 bits (one past 2^64 − 1), a minus sign, or no leading
    // digit gives 0.
    const struct {
        const wchar_t* text;
        std::uint64_t bytes;
    } cases[] = {
        {L"", 0},
        {L"512110190592", 512110190592},
        {L"123abc", 123},
        {L"  +42", 42},
        {L"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {L"18446744073709551616", 0},
        {L"-5", 0},
        {L"free", 0},
    };
    for (const auto& c : cases) {
        fake_node root;
        // The same text goes into both size fields, so one case checks both parses.
        root.add(L"Disk").set(L"szFreeSpace", std::wstring(c.text)).set(L"szMaxSpace", std::wstring(c.text));
        const auto disk = drive::read_device(info, open(root, L"Disk"));
        // The message narrows each wide character on its own, which is enough here because every
        // case text is ASCII.
        EXPECT_EQ(disk.free_space, c.bytes) << std::string(c.text, c.text + std::wcslen(c.text));
        EXPECT_EQ(disk.total_space, c.bytes);
    }
}

TEST_F(builder_test, drive_logs_the_raw_texts_before_the_parsed_sizes)
{
    fake_node root;
    root.add(L"Disk")
        .set(L"szDriveLetter", std::wstring(L"C:"))
        .set(L"szFreeSpace", std::wstring(L"100"))
        .set(L"szMaxSpace", std::wstring(L"200"));
    log_recorder log;
    const auto disk = drive::read_device(info, open(root, L"Disk"));
    EXPECT_EQ(disk.szDriveLetter, "C:");
    // The raw texts come first, then the parsed sizes; unset File System and Model still print
    // with empty values, and the drive label keeps its double space.
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{dashes, "Drive  Letter              : C:", "File System                : ",
                                        "Model                      : ", "Raw Free space             : 100",
                                        "Raw Max space              : 200", "Free space                 : 100",
                                        "Max space                  : 200"}));
}

TEST_F(builder_test, only_the_exact_video_capture_category_passes_the_filter)
{
    // Only the exact text passes: a case change, a trailing space, the singular form, a number, or
    // an empty value all fail.
    const struct {
        platform::dxdiag_value category;
        bool passes;
    } cases[] = {
        {std::wstring(L"Video Capture Sources"), true},
        {std::wstring(L"video capture sources"), false},
        {std::wstring(L"Video Capture Sources "), false},
        {std::wstring(L"Video Capture Source"), false},
        {std::uint32_t{1}, false},
        {std::monostate{}, false},
    };
    for (const auto& c : cases) {
        fake_node root;
        root.add(L"Filter").set(L"szCatName", c.category);
        EXPECT_EQ(video::is_capture_source(info, open(root, L"Filter")), c.passes);
    }
    // A null container never passes.
    EXPECT_FALSE(video::is_capture_source(info, nullptr));
}

TEST_F(builder_test, input_device_lines_keep_their_tabs)
{
    fake_node root;
    root.add(L"Pad").set(L"dwJoystickID", std::uint32_t{1}).set(L"bAttached", true);
    log_recorder log;
    const auto pad = input::read_device(info, open(root, L"Pad"));
    EXPECT_EQ(pad.dwJoystickID, 1u);
    // Input-device labels are aligned with tabs, and the Attached label mixes tabs with spaces;
    // the test pins both exactly.
    EXPECT_EQ(log.messages[1], "Joystick ID\t\t\t\t: 1");
    EXPECT_EQ(log.messages[4], "Attached\t\t\t        : Yes");
}

// Adds a device node under parent with a description and, when a driver path is given, a Drivers
// container holding one driver entry "0". The returned reference lasts only until parent gets
// another child.
fake_node& add_usb(fake_node& parent, std::wstring name, std::wstring description, std::wstring driver = L"")
{
    auto& node = parent.add(std::move(name));
    node.set(L"szDescription", std::move(description));
    if (!driver.empty()) {
        node.add(L"Drivers").add(L"0").set(L"szPath", std::move(driver));
    }
    return node;
}

TEST_F(builder_test, a_usb_device_gets_its_drivers_and_every_other_child_as_a_subtree)
{
    fake_node root;
    // hub stays valid because later adds go into hub's own children, not into root's.
    auto& hub = add_usb(root, L"Hub", L"Root Hub", L"hub.sys");
    add_usb(hub, L"0", L"Keyboard", L"kbd.sys");
    auto& inner_hub = add_usb(hub, L"1", L"Inner Hub");
    add_usb(inner_hub, L"0", L"Mouse", L"mouse.sys");

    log_recorder log;
    // Hub's children are Drivers, 0 and 1; the Drivers container becomes the driver list, and the
    // other two become subtrees.
    const auto tree = usb::read_device_tree(info, open(root, L"Hub"));
    EXPECT_EQ(tree.szDescription, "Root Hub");
    ASSERT_EQ(tree.drivers.size(), 1u);
    EXPECT_EQ(tree.drivers[0].szPath, "hub.sys");
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].szDescription, "Keyboard");
    EXPECT_EQ(tree.children[0].drivers[0].szPath, "kbd.sys");
    EXPECT_TRUE(tree.children[0].children.empty());
    EXPECT_EQ(tree.children[1].szDescription, "Inner Hub");
    EXPECT_TRUE(tree.children[1].drivers.empty());
    ASSERT_EQ(tree.children[1].children.size(), 1u);
    EXPECT_EQ(tree.children[1].children[0].drivers[0].szPath, "mouse.sys");

    // The outer USB walk starts and ends before the related-device walk opens with its separator.
    const std::vector<std::string> opening(log.messages.begin(), log.messages.begin() + 4);
    EXPECT_EQ(opening, (std::vector<std::string>{"Reading USB devices start", "Reading USB devices end",
                                                  "Reading related devices start", dashes}));
    // Hub's three children include Drivers, which is counted here but not turned into a subtree.
    EXPECT_TRUE(contains(log.messages, "enumerate_children_devices: found 3 children"));
    // Logged while reading Inner Hub, which has no Drivers container.
    EXPECT_TRUE(contains(log.messages, "enumerate_devices: failed to find a container attached to root"));
}

TEST_F(builder_test, a_system_device_without_drivers_is_still_built)
{
    fake_node root;
    auto& with = root.add(L"With");
    with.set(L"szDeviceID", std::wstring(L"PCI\\VEN_1AF4"));
    with.add(L"Drivers").add(L"0").set(L"szName", std::wstring(L"a.sys")).set(L"lNumBytes", std::int32_t{4096});
    // Reaches With's Drivers container by index, because the chained add above returned the driver
    // entry "0", not Drivers itself.
    root.children[0].children[0].add(L"1").set(L"szName", std::wstring(L"b.sys"));
    // This add can reallocate root.children, so `with` must not be used after it.
    root.add(L"Without").set(L"szDescription", std::wstring(L"Bridge"));

    const auto device = system_device::read_device(info, open(root, L"With"));
    ASSERT_EQ(device.drivers.size(), 2u);
    EXPECT_EQ(device.drivers[0].szName, "a.sys");
    EXPECT_EQ(device.drivers[0].lNumBytes, 4096);
    EXPECT_EQ(device.drivers[1].szName, "b.sys");

    // Made only now, so the recorder holds just the second device's lines.
    log_recorder log;
    const auto bare = system_device::read_device(info, open(root, L"Without"));
    EXPECT_EQ(bare.szDescription, "Bridge");
    EXPECT_TRUE(bare.drivers.empty());
    // A missing Drivers container logs its lookup failure between the gather start and end lines,
    // and the device record is still returned.
    EXPECT_EQ(std::vector<std::string>(log.messages.end() - 3, log.messages.end()),
              (std::vector<std::string>{"Gathering driver properties start",
                                        "enumerate_devices: failed to find a container attached to root",
                                        "Gathering driver properties end"}));
}

} // namespace
} // namespace corvanta::iware
