/*
 * Checks the system-facts layer in three ways: it counts processors from logical-processor
 * entries, runs the live C getters against the host, and feeds fixed inputs to name_text,
 * os_version_text and windows_release_name. The live test expects an x64 host. On Windows the
 * computer name must match the COMPUTERNAME variable; elsewhere it must be the short form of
 * gethostname.
 */
#include "core/utilities.h"
#include "sysinfo/iware.h"
#include "sysinfo/system_facts.h"

#include <corvanta/corvanta.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>

namespace corvanta {
namespace {

using entry = platform::logical_processor_entry;

TEST(count_processors, counts_cores_their_logical_processors_and_packages)
{
    std::vector<entry> entries;
    for (int core = 0; core < 8; ++core) {
        // Each core owns two adjacent bits (core 7: 3 << 14), and no two cores share a bit, so the
        // logical count is 8 x 2 = 16.
        entries.push_back({entry::kind::core, std::uint64_t{3} << (2 * core)});
        entries.push_back({entry::kind::other, ~std::uint64_t{0}}); // caches are skipped
    }
    // A package entry with a zero mask still counts as one package.
    entries.push_back({entry::kind::package, 0});
    const auto counts = iware::count_processors(entries);
    EXPECT_EQ(counts.logical, 16u);
    EXPECT_EQ(counts.physical, 8u);
    EXPECT_EQ(counts.packages, 1u);
}

TEST(system_facts, describe_this_machine)
{
    EXPECT_STREQ(info_get_os_architecture(), "x64");
    EXPECT_GT(query_logical_cpu_count(), 0u);
    EXPECT_GT(query_total_physical_memory(), 0u);
    EXPECT_STRNE(info_get_os_name(), "");
    // This accepts major.minor.third with an optional build, as in 10.0.19041 or 10.0.19041 build
    // 3636.
    EXPECT_TRUE(std::regex_match(info_get_os_version(), std::regex(R"(\d+\.\d+\.\d+( build \d+)?)")))
        << info_get_os_version();
    for (const char* name : {info_get_computer_name(), info_get_host_user_name()}) {
        EXPECT_GT(std::strlen(name), 0u);
        EXPECT_LE(std::strlen(name), 32u);
    }
    EXPECT_LE(std::strlen(query_cpu_name()), 64u);
    EXPECT_STREQ(dxdiag_report_file_name(), "DxDiagOutput.txt");

#if defined(_WIN32)
    // The NetBIOS name, which Windows also gives every process as COMPUTERNAME.
    const char* expected = std::getenv("COMPUTERNAME");
    ASSERT_NE(expected, nullptr);
    EXPECT_STREQ(info_get_computer_name(), expected);
#else
    // However long the host name, the computer name is its short form, never "Unknown".
    char host[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so host stays terminated
    // even if gethostname cuts a long name.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string host_name = host;
    // The name is cut at the first dot and at 15 characters; with no dot, find returns npos and
    // min picks 15.
    EXPECT_EQ(info_get_computer_name(), host_name.substr(0, std::min(host_name.find('.'), std::size_t{15})));
#endif
}

TEST(system_facts, a_name_fits_the_systems_buffer_and_is_cut_to_32_bytes)
{
    const std::wstring three_byte_chars(15, L'\u20AC'); // 45 bytes of UTF-8: cut before the 11th euro sign
    std::string ten_euros;
    for (int i = 0; i < 10; ++i) {
        ten_euros += "\xE2\x82\xAC";
    }
    const struct {
        std::optional<std::wstring> name;
        std::optional<std::string> text;
    } cases[] = {
        {L"GAMING-PC", "GAMING-PC"},
        {std::wstring(15, L'x'), std::string(15, 'x')},
        {std::wstring(16, L'x'), std::nullopt},
        {three_byte_chars, ten_euros},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The limit counts wide characters: 15 x's pass, 16 give nullopt, and an absent name stays
        // absent.
        EXPECT_EQ(name_text(c.name, 15), c.text);
    }
    // The 32-byte cut on the UTF-8 text holds even when the character limit is 256.
    EXPECT_EQ(name_text(std::wstring(40, L'u'), 256), std::string(32, 'u'));
}

TEST(system_facts, the_os_version_names_the_build_only_when_there_is_one)
{
    EXPECT_EQ(os_version_text({"Windows NT", "Windows 10", 10, 0, 19041, 3636}), "10.0.19041 build 3636");
    // A zero build drops the build suffix.
    EXPECT_EQ(os_version_text({"Windows NT", "Windows 10", 10, 0, 19041, 0}), "10.0.19041");
}

// Each getter has a text of its own: calling the others leaves it as it was.
TEST(system_facts, a_getter_keeps_its_text_until_called_again)
{
    // All three pointers are taken first and compared only after every other getter has run.
    const char* version = query_os_version();
    const char* name = query_os_name();
    const char* cpu = query_cpu_name();
    query_os_architecture();
    query_computer_name();
    query_host_user_name();

    // The expected texts are rebuilt from the iware reads, with the OS name and CPU name cut to 64
    // bytes of UTF-8.
    const auto os = iware::read_os_info();
    EXPECT_STREQ(version, os_version_text(os).c_str());
    EXPECT_STREQ(name, utf8_truncate(os.name, 64).c_str());
    EXPECT_STREQ(cpu, utf8_truncate(iware::read_cpu_model_name(), 64).c_str());
}

} // namespace
} // namespace corvanta

#include "platform/windows_release_name.h"

namespace corvanta {
namespace {

// For workstations, build 22000 divides Windows 11 from Windows 10. Major version 10 servers stay
// Windows 10 Server at any build. A nonzero service pack appends Service Pack N, and major version
// 4 gives unknown.
TEST(windows_release_name, names_each_release_by_version_and_product_type)
{
    using platform::windows_release;
    const struct {
        windows_release release;
        const char* name;
    } cases[] = {
        {{10, 0, true, true, 0, 19045}, "Windows 10"},
        {{10, 0, true, true, 0, 21996}, "Windows 10"},
        {{10, 0, true, true, 0, 22000}, "Windows 11"},
        {{10, 0, true, true, 0, 26100}, "Windows 11"},
        {{10, 0, true, true, 0, 0}, "Windows 10"}, // the build could not be read
        {{10, 0, false, true, 0, 14393}, "Windows 10 Server"},
        {{10, 0, false, true, 0, 26100}, "Windows 10 Server"},
        {{6, 3, true, true, 0}, "Windows 8.1"},
        {{6, 3, false, true, 0}, "Windows Server 2012 R2"},
        {{6, 1, true, false, 1}, "Windows 7 Service Pack 1"},
        {{6, 0, false, true, 2}, "Windows Server 2008 Service Pack 2"},
        {{5, 2, true, true, 0}, "Windows XP x64"},
        {{5, 2, true, false, 0}, "Windows Server 2003"},
        {{5, 1, false, false, 3}, "Windows XP Service Pack 3"},
        {{5, 0, true, false, 0}, "Windows 2000"},
        {{4, 0, true, false, 0}, "unknown"},
    };
    for (const auto& c : cases) {
        // Several cases share a version, so the build is printed on failure to tell them apart.
        EXPECT_EQ(platform::windows_release_name(c.release), c.name) << c.release.build;
    }
}

} // namespace
} // namespace corvanta
