/*
 * Checks that the hardware log's write puts at most one value into its format, replacing the first
 * % conversion whatever follows it. Integers print in decimal and text as given. A null format
 * turns into a fixed message. Each message goes, at info severity, to the callback set by
 * set_callback, which log_recorder captures. Also checks that the installed sink discards messages
 * and how far skip_conversion reads.
 */
#include "sysinfo/hardware_log.h"

#include "tests/sysinfo/fake_dxdiag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvanta::iware::log {
namespace {

using testing_support::log_recorder;

// The cases show the scan is plain. In "%5d" the 5 is taken as the letter, leaving "12d", and "%%"
// is no escape, so "100%% sure" gives "1009 sure".
TEST(hardware_log, replaces_only_the_first_conversion_whatever_its_letter)
{
    const struct {
        const char* format;
        std::uint32_t value;
        const char* message;
    } cases[] = {
        {"enumerate_devices: found %d children", 3, "enumerate_devices: found 3 children"},
        {"%d of %d", 7, "7 of %d"},
        {"ends with %", 5, "ends with 5"},
        {"100%% sure", 9, "1009 sure"},
        {"long %lu and %ld", 4, "long 4 and %ld"},
        {"wide %lld!", 4, "wide 4!"},
        {"%5d", 12, "12d"},
        {"%s as text", 6, "6 as text"},
        {"no conversion", 8, "no conversion"},
        {"Joystick ID\t\t\t\t: %d", 2, "Joystick ID\t\t\t\t: 2"},
    };
    for (const auto& c : cases) {
        log_recorder log;
        write(c.format, c.value);
        ASSERT_EQ(log.messages.size(), 1u) << c.format;
        EXPECT_EQ(log.messages[0], c.message) << c.format;
    }
}

TEST(hardware_log, writes_each_argument_kind_in_its_plain_form)
{
    log_recorder log;
    write("signed %d", std::int32_t{-12});
    write("wide %d", std::numeric_limits<std::uint64_t>::max());
    write("text '%s'", "Yes");
    // A null string prints as nothing, and a write without a value leaves its % as text.
    write("nothing '%s'", static_cast<const char*>(nullptr));
    write("as it stands: 50% off");
    EXPECT_EQ(log.messages, (std::vector<std::string>{"signed -12", "wide 18446744073709551615", "text 'Yes'",
                                                      "nothing ''", "as it stands: 50% off"}));
    EXPECT_EQ(log.levels, std::vector<severity>(5, severity::info));
    EXPECT_EQ(static_cast<int>(severity::info), 8);
}

TEST(hardware_log, a_missing_format_is_reported_as_such)
{
    log_recorder log;
    write(nullptr);
    write(nullptr, std::uint32_t{1});
    write(nullptr, "text");
    EXPECT_EQ(log.messages, std::vector<std::string>(3, "INVALID LOG: nullptr log format was given"));
}

// Nothing is kept for a callback installed later.
TEST(hardware_log, without_a_callback_writing_does_nothing)
{
    set_callback({});
    write("found %d children", std::uint32_t{2});
    write("plain");
    log_recorder log;
    write("after");
    EXPECT_EQ(log.messages, std::vector<std::string>{"after"});
}

TEST(hardware_log, the_installed_sink_discards_every_message)
{
    std::vector<std::string> seen;
    set_callback([&](severity, const char* message) { seen.emplace_back(message); });
    install_hardware_log_sink();
    write("dropped %d", std::uint32_t{1});
    EXPECT_TRUE(seen.empty());
    // Clears the callback, which refers to the local seen, before seen goes away.
    set_callback({});
}

TEST(hardware_log, skip_conversion_consumes_the_length_marks_and_one_letter)
{
    const char* format = "%lld rest";
    EXPECT_STREQ(skip_conversion(format + 1), " rest");
    const char* ending = "%ll";
    // A conversion cut short by the end of the string stops at the terminator rather than past it.
    EXPECT_EQ(skip_conversion(ending + 1), ending + 3);
}

} // namespace
} // namespace corvanta::iware::log
