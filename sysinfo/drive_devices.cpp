// Logical drives of the device inventory.
#include "sysinfo/device_builders.h"

#include "sysinfo/hardware_log.h"
#include "sysinfo/record_reader.h"

#include <cctype>
#include <limits>
#include <string>

namespace corvanta::iware::drive {
namespace {

// The provider gives sizes as decimal text. Leading blanks and a '+' are allowed and reading stops at
// the first character that is no digit. Text without digits, a negative number or a number beyond 64
// bits is no size at all and counts as 0.
std::uint64_t parse_size(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            return 0;
        }
        ++i;
    }
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (max - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    device_properties_t record;
    if (!source) {
        return record;
    }
    record_reader r(info, source);
    r.text(record.szDriveLetter, L"szDriveLetter", "Drive  Letter              : %s");
    r.text(record.szFileSystem, L"szFileSystem", "File System                : %s");
    r.text(record.szModel, L"szModel", "Model                      : %s");
    std::string free_text;
    std::string max_text;
    r.text(free_text, L"szFreeSpace", "Raw Free space             : %s");
    r.text(max_text, L"szMaxSpace", "Raw Max space              : %s");
    record.free_space = parse_size(free_text);
    record.total_space = parse_size(max_text);
    log::write("Free space                 : %d", record.free_space);
    log::write("Max space                  : %d", record.total_space);
    return record;
}

std::vector<device_properties_t> gather_devices()
{
    log::write("Gather drive properties start");
    auto devices = windxdiag::enumerate_devices<device_properties_t>(windxdiag::DxDiagInfo::instance(),
                                                                      L"DxDiag_LogicalDisks", nullptr, read_device);
    log::write("Gather drive properties end");
    return devices;
}

} // namespace corvanta::iware::drive
