/*
 * Tests the DxDiag-style report writer: the section text for a sample inventory must equal a
 * stored fixture byte for byte. Empty lists leave only the section frames. A file path whose
 * folder does not exist returns an error code without creating that folder. The system-facts
 * reader is checked against the real machine only through relations that must hold.
 */
#include "sysinfo/dxdiag_report.h"

#include "testing/fixtures/temp_folder.h"
#include "tests/sysinfo/report_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvanta {
namespace {

std::string fixture(const std::string& name)
{
    // The macro gives the fixtures folder. Reading in binary keeps the line endings for the exact
    // comparison, and a missing file yields an empty string, which the caller's ASSERT catches.
    std::ifstream in(std::string(CORVANTA_SYSINFO_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sections(const report_system_facts& facts, const hardware_info_lists& lists)
{
    std::ostringstream out;
    write_report_sections(out, facts, lists);
    return out.str();
}

TEST(dxdiag_report, writes_every_section_of_a_gathered_inventory_exactly)
{
    const auto expected = fixture("dxdiag_report.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sections(testing_support::sample_system_facts(), testing_support::sample_inventory()), expected);
}

TEST(dxdiag_report, empty_lists_leave_their_section_frames_only)
{
    const auto text = sections(testing_support::sample_system_facts(), hardware_info_lists{});
    // Skips past the first blank line, which ends the system-facts block, leaving only the device
    // sections.
    const auto devices = text.substr(text.find("\n\n") + 2);
    // Each section is its title framed by dash lines of the same length; the DirectInput Devices
    // frame appears twice.
    EXPECT_EQ(devices, "---------------\nDisplay Devices\n---------------\n"
                       "-------------\nSound Devices\n-------------\n"
                       "---------------------\nSound Capture Devices\n---------------------\n"
                       "-----------------------\nDisplay Capture Devices\n-----------------------\n"
                       "-------------------\nDirectInput Devices\n-------------------\n"
                       "------------------------\nDisk & DVD/CD-ROM Drives\n------------------------\n"
                       "-------------------\nDirectInput Devices\n-------------------\n"
                       "-----------\nUSB Devices\n-----------\n");
}

TEST(dxdiag_report, a_folder_that_cannot_take_the_file_gives_45)
{
    testing::temp_folder temp;
    // The "missing" folder does not exist, and the writer reports dxdiag_report_not_written
    // instead of creating it.
    EXPECT_EQ(write_dxdiag_report(temp.path() / "missing" / "DxDiagOutput.txt", std::chrono::steady_clock::now()),
              error::code::dxdiag_report_not_written);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
}

TEST(dxdiag_report, the_system_facts_are_the_machines)
{
    // Reads the real machine, so only facts that hold on any machine are checked.
    const auto facts = read_report_system_facts();
    EXPECT_EQ(facts.os.full_name, iware::os_display_name());
    EXPECT_FALSE(facts.os.full_name.empty());
    EXPECT_GT(facts.processors.logical, 0u);
    EXPECT_GE(facts.memory.physical_total, facts.memory.physical_available);
    EXPECT_GT(facts.memory.physical_total, 0u);
}

} // namespace
} // namespace corvanta
