// Display, video-capture, sound and input devices of the Linux device inventory.
#include "platform/posix/dxdiag_machine_parts.h"
#include "platform/posix/sysfs_files.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <vector>

namespace corvanta::platform::machine_tree {
namespace {

namespace fs = std::filesystem;
using sysfs::wide;

template <class Number>
std::optional<Number> number(const std::string& text, int base = 10)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct mode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// "1920x1080", possibly followed by a flag such as "i".
std::optional<mode> parse_mode(const std::string& text)
{
    mode result;
    const char* end = text.data() + text.size();
    auto [after_width, error] = std::from_chars(text.data(), end, result.width);
    if (error != std::errc() || after_width == end || *after_width != 'x') {
        return std::nullopt;
    }
    auto [after_height, error_height] = std::from_chars(after_width + 1, end, result.height);
    if (error_height != std::errc()) {
        return std::nullopt;
    }
    return result;
}

// The monitor name descriptor (tag 0xFC) of an EDID block: up to 13 characters ended by a line feed.
std::string edid_monitor_name(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> edid{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (edid.size() < 128) {
        return {};
    }
    for (std::size_t offset = 54; offset + 18 <= 126; offset += 18) {
        if (edid[offset] != 0 || edid[offset + 1] != 0 || edid[offset + 3] != 0xFC) {
            continue;
        }
        std::string name;
        for (std::size_t i = offset + 5; i < offset + 18 && edid[i] != 0x0A; ++i) {
            name.push_back(static_cast<char>(edid[i]));
        }
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        return name;
    }
    return {};
}

std::string driver_version(const fs::path& device_folder, const machine& host)
{
    const auto module = sysfs::link_name(device_folder / "driver" / "module");
    const auto version = module.empty() ? std::string() : sysfs::first_line(host.at("/sys/module/" + module + "/version"));
    return version.empty() ? host.kernel_release : version;
}

void add_monitor(dxdiag_node& device, const fs::path& drm, const std::string& card)
{
    for (const auto& name : sysfs::entries(drm)) {
        if (name.rfind(card + "-", 0) != 0 || sysfs::first_line(drm / name / "status") != "connected") {
            continue;
        }
        const auto connector = name.substr(card.size() + 1);
        const auto monitor = edid_monitor_name(drm / name / "edid");
        device.set(L"szMonitorName", wide(monitor.empty() ? connector : monitor));
        std::optional<mode> preferred;
        mode largest;
        for (const auto& line : sysfs::lines(drm / name / "modes")) {
            const auto parsed = parse_mode(line);
            if (!parsed) {
                continue;
            }
            if (!preferred) {
                preferred = parsed;
            }
            if (std::uint64_t{parsed->width} * parsed->height > std::uint64_t{largest.width} * largest.height) {
                largest = *parsed;
            }
        }
        if (preferred) {
            device.set(L"dwWidth", preferred->width);
            device.set(L"dwHeight", preferred->height);
            device.set(L"szDisplayModeEnglish",
                       wide(std::to_string(preferred->width) + " x " + std::to_string(preferred->height)));
            device.set(L"szMonitorMaxRes",
                       wide(std::to_string(largest.width) + "," + std::to_string(largest.height)));
        }
        return;
    }
}

} // namespace

void add_display_devices(dxdiag_node& list, const machine& host)
{
    const auto drm = host.at("/sys/class/drm");
    std::uint32_t index = 0;
    for (const auto& name : sysfs::entries(drm)) {
        const auto card_number = number<std::uint32_t>(name.substr(std::min<std::size_t>(name.size(), 4)));
        if (name.rfind("card", 0) != 0 || !card_number) {
            continue;
        }
        auto& device = list.add_child(std::to_wstring(index++));
        const auto pci = drm / name / "device";
        const auto driver = sysfs::link_name(pci / "driver");
        device.set(L"szDeviceName", wide("/dev/dri/" + name));
        device.set(L"szDescription", wide(driver));
        device.set(L"szDriverName", wide(driver));
        device.set(L"szDriverVersion", wide(driver_version(pci, host)));
        device.set(L"iAdapter", *card_number);
        if (const auto id = pci_hardware_id(pci); !id.empty()) {
            device.set(L"szKeyDeviceID", wide(id));
            device.set(L"szVendorId", wide(sysfs::hex_text(*sysfs::hex_value(pci / "vendor"), 4, true)));
            device.set(L"szDeviceId", wide(sysfs::hex_text(*sysfs::hex_value(pci / "device"), 4, true)));
            const auto sub_device = sysfs::hex_value(pci / "subsystem_device").value_or(0);
            const auto sub_vendor = sysfs::hex_value(pci / "subsystem_vendor").value_or(0);
            device.set(L"szSubSysId", wide("0x" + sysfs::hex_text(sub_device, 4, false) +
                                           sysfs::hex_text(sub_vendor, 4, false)));
            device.set(L"szRevisionId",
                       wide(sysfs::hex_text(sysfs::hex_value(pci / "revision").value_or(0), 4, true)));
        }
        if (const auto vram = number<std::uint64_t>(sysfs::first_line(pci / "mem_info_vram_total"))) {
            device.set(L"szDisplayMemoryEnglish", wide(std::to_string(*vram >> 20) + " MB"));
        }
        add_monitor(device, drm, name);
    }
}

void add_capture_filters(dxdiag_node& list, const machine& host)
{
    const auto v4l = host.at("/sys/class/video4linux");
    std::uint32_t index = 0;
    for (const auto& name : sysfs::entries(v4l)) {
        // A camera's further nodes (index 1 and up) carry metadata, not pictures.
        const auto node_index = sysfs::decimal_value(v4l / name / "index");
        if (name.rfind("video", 0) != 0 || (node_index && *node_index != 0)) {
            continue;
        }
        auto& filter = list.add_child(std::to_wstring(index++));
        filter.set(L"szName", wide(sysfs::first_line(v4l / name / "name")));
        filter.set(L"szFileName", wide("/dev/" + name));
        filter.set(L"szCatName", std::wstring(L"Video Capture Sources"));
    }
}

void add_sound_devices(dxdiag_node& playback, dxdiag_node& capture, const machine& host)
{
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
    static const std::regex card_line(R"(^\s*(\d+) \[[^\]]*\]: (\S+) - (.*)$)");
    std::uint32_t playback_index = 0;
    std::uint32_t capture_index = 0;
    for (const auto& line : sysfs::lines(host.at("/proc/asound/cards"))) {
        std::smatch match;
        if (!std::regex_match(line, match, card_line)) {
            continue;
        }
        const auto card = match[1].str();
        const auto driver = wide(match[2].str());
        const auto description = wide(match[3].str());
        const bool first_card = card == "0";
        bool plays = false;
        bool records = false;
        static const std::regex stream(R"(pcm\d+([pc]))");
        for (const auto& entry : sysfs::entries(host.at("/proc/asound/card" + card))) {
            std::smatch kind;
            if (std::regex_match(entry, kind, stream)) {
                (kind[1] == "p" ? plays : records) = true;
            }
        }
        if (plays) {
            auto& device = playback.add_child(std::to_wstring(playback_index++));
            device.set(L"szDescription", description);
            device.set(L"szDriverName", driver);
            device.set(L"szType", std::wstring(L"ALSA"));
            device.set(L"bDefaultSoundPlayback", first_card);
            device.set(L"bDefaultVoicePlayback", first_card);
        }
        if (records) {
            auto& device = capture.add_child(std::to_wstring(capture_index++));
            device.set(L"szDescription", description);
            device.set(L"szDriverName", driver);
            device.set(L"bDefaultSoundRecording", first_card);
            device.set(L"bDefaultVoiceRecording", first_card);
        }
    }
}

void add_input_devices(dxdiag_node& list, const machine& host)
{
    static const std::regex identity(R"(^I: Bus=\S+ Vendor=([0-9a-fA-F]{1,8}) Product=([0-9a-fA-F]{1,8}).*)");
    static const std::regex name_line(R"re(^N: Name="(.*)"$)re");
    static const std::regex joystick(R"(^H: Handlers=.*\bjs(\d{1,9})\b.*)");
    std::uint32_t index = 0;
    dxdiag_node* device = nullptr;
    for (const auto& line : sysfs::lines(host.at("/proc/bus/input/devices"))) {
        std::smatch match;
        if (line.empty()) {
            device = nullptr;
        } else if (std::regex_match(line, match, identity)) {
            device = &list.add_child(std::to_wstring(index++));
            device->set(L"dwVendorID", number<std::uint32_t>(match[1].str(), 16).value_or(0));
            device->set(L"dwProductID", number<std::uint32_t>(match[2].str(), 16).value_or(0));
            device->set(L"bAttached", true);
        } else if (device && std::regex_match(line, match, name_line)) {
            device->set(L"szInstanceName", wide(match[1].str()));
        } else if (device && std::regex_match(line, match, joystick)) {
            device->set(L"dwJoystickID", number<std::uint32_t>(match[1].str()).value_or(0));
        }
    }
}

} // namespace corvanta::platform::machine_tree
