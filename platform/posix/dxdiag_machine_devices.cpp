// Display, video-capture, sound and input devices of the Linux device inventory.
#include "platform/posix/dxdiag_machine_parts.h"
#include "platform/posix/sysfs_files.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace corvanta::platform::machine_tree {
namespace {

namespace fs = std::filesystem;
using sysfs::wide;

template <class Number>
std::optional<Number> number(const std::string& text, int base = 10)
{
    // Parses the whole text as a number in the given base. It yields nullopt when the text is
    // empty, has anything after the digits, or does not fit Number, e.g. "12x" or "-1" for an
    // unsigned type.
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct sound_card {
    std::uint32_t number = 0;
    std::string driver;
    std::string description;
};

// " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"; the card's second line has no number and is skipped.
std::optional<sound_card> parse_card_line(const std::string& line)
{
    // Needs a number, then " [", then "]: ", then " - " after that. For the example, the number is
    // "0", the driver "HDA-Intel" and the description "HDA Intel PCH". A card's second line,
    // blanks then text without " [", is rejected.
    const auto first = line.find_first_not_of(' ');
    const auto bracket = line.find(" [");
    const auto close = line.find("]: ");
    if (first == std::string::npos || bracket == std::string::npos || close == std::string::npos || bracket < first ||
        close < bracket) {
        return std::nullopt;
    }
    const auto card_number = number<std::uint32_t>(line.substr(first, bracket - first));
    // Searched only after "]: ", so the driver name is the text between those two markers.
    const auto dash = line.find(" - ", close + 3);
    if (!card_number || dash == std::string::npos) {
        return std::nullopt;
    }
    return sound_card{*card_number, line.substr(close + 3, dash - close - 3), line.substr(dash + 3)};
}

// The value of "Key=value" among the blank-separated fields of a /proc/bus/input/devices line.
std::string field_value(const std::string& line, const std::string& key)
{
    // For "I: Bus=0003 Vendor=046d Product=c52b" and key "Vendor" this gives "046d"; it is empty
    // when no field starts with the key and "=".
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
        if (field.rfind(key + "=", 0) == 0) {
            return field.substr(key.size() + 1);
        }
    }
    return {};
}

struct mode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// "1920x1080", possibly followed by a flag such as "i".
std::optional<mode> parse_mode(const std::string& text)
{
    // The width must be followed directly by 'x', and anything after the height is ignored, so
    // "1920x1080i" gives 1920 by 1080.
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
    // Files shorter than the 128-byte base block give no name. The loop visits the four 18-byte
    // descriptors at offsets 54, 72, 90 and 108; a display descriptor starts with two zero bytes
    // and carries its tag in byte 3. The first name descriptor wins; its text starts at byte 5 and
    // trailing blanks are dropped.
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
    // Follows the same rule as add_driver_files: the bound module's version file, else the kernel
    // release.
    const auto module = sysfs::link_name(device_folder / "driver" / "module");
    const auto version =
        module.empty() ? std::string() : sysfs::first_line(host.at("/sys/module/" + module + "/version"));
    return version.empty() ? host.kernel_release : version;
}

void add_monitor(dxdiag_node& device, const fs::path& drm, const std::string& card)
{
    // A card's connectors are listed beside it as "<card>-<connector>", e.g. "card0-HDMI-A-1"; the
    // trailing dash keeps card1 from matching card10's connectors. Only the first connected one in
    // entries order is used. The monitor name comes from the EDID, else from the connector name,
    // such as "HDMI-A-1".
    for (const auto& name : sysfs::entries(drm)) {
        if (name.rfind(card + "-", 0) != 0 || sysfs::first_line(drm / name / "status") != "connected") {
            continue;
        }
        const auto connector = name.substr(card.size() + 1);
        const auto monitor = edid_monitor_name(drm / name / "edid");
        device.set(L"szMonitorName", wide(monitor.empty() ? connector : monitor));
        // The first mode that parses is reported as current. The largest by area is the maximum
        // resolution, and an earlier mode wins a tie.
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
            // Areas are compared in 64 bits because a 32-bit product of two uint32 values could
            // wrap.
            if (std::uint64_t{parsed->width} * parsed->height > std::uint64_t{largest.width} * largest.height) {
                largest = *parsed;
            }
        }
        // With no parsable mode line, none of the four mode properties is set, though the monitor
        // name already is.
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
    // One node per "card<N>" entry. Connector entries such as "card0-DP-1" fail the number test,
    // and render nodes fail the prefix test. The substring starts no later than the name's end, so
    // short names give an empty text that number rejects.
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
        // A non-empty hardware id means the vendor and device files were readable, which is what
        // guards the two dereferences below.
        if (const auto id = pci_hardware_id(pci); !id.empty()) {
            device.set(L"szKeyDeviceID", wide(id));
            device.set(L"szVendorId", wide(sysfs::hex_text(*sysfs::hex_value(pci / "vendor"), 4, true)));
            device.set(L"szDeviceId", wide(sysfs::hex_text(*sysfs::hex_value(pci / "device"), 4, true)));
            const auto sub_device = sysfs::hex_value(pci / "subsystem_device").value_or(0);
            const auto sub_vendor = sysfs::hex_value(pci / "subsystem_vendor").value_or(0);
            // Subsystem device comes first, then subsystem vendor, as in the hardware id's SUBSYS
            // part.
            device.set(L"szSubSysId", wide("0x" + sysfs::hex_text(sub_device, 4, false) +
                                           sysfs::hex_text(sub_vendor, 4, false)));
            device.set(L"szRevisionId",
                       wide(sysfs::hex_text(sysfs::hex_value(pci / "revision").value_or(0), 4, true)));
        }
        // The VRAM file holds bytes, and shifting right by 20 gives whole megabytes: 8589934592
        // becomes "8192 MB". Without that file the property is left out.
        if (const auto vram = number<std::uint64_t>(sysfs::first_line(pci / "mem_info_vram_total"))) {
            device.set(L"szDisplayMemoryEnglish", wide(std::to_string(*vram >> 20) + " MB"));
        }
        add_monitor(device, drm, name);
    }
}

void add_capture_filters(dxdiag_node& list, const machine& host)
{
    // Lists each video4linux node named "video*" whose index file reads 0 or cannot be read,
    // always under the same capture category.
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
    // Cards come from /proc/asound/cards. A card joins the playback list, the capture list or
    // both, depending on the PCM stream entries in its /proc/asound/card<N> folder. Card 0 is
    // marked the default in each list it joins.
    std::uint32_t playback_index = 0;
    std::uint32_t capture_index = 0;
    for (const auto& line : sysfs::lines(host.at("/proc/asound/cards"))) {
        const auto card = parse_card_line(line);
        if (!card) {
            continue;
        }
        bool plays = false;
        bool records = false;
        for (const auto& entry : sysfs::entries(host.at("/proc/asound/card" + std::to_string(card->number)))) {
            // "pcm0p" plays, "pcm0c" records.
            const bool stream = entry.size() > 4 && entry.rfind("pcm", 0) == 0;
            if (stream && number<std::uint32_t>(entry.substr(3, entry.size() - 4))) {
                plays |= entry.back() == 'p';
                records |= entry.back() == 'c';
            }
        }
        const bool first_card = card->number == 0;
        if (plays) {
            auto& device = playback.add_child(std::to_wstring(playback_index++));
            device.set(L"szDescription", wide(card->description));
            device.set(L"szDriverName", wide(card->driver));
            device.set(L"szType", std::wstring(L"ALSA"));
            device.set(L"bDefaultSoundPlayback", first_card);
            device.set(L"bDefaultVoicePlayback", first_card);
        }
        if (records) {
            auto& device = capture.add_child(std::to_wstring(capture_index++));
            device.set(L"szDescription", wide(card->description));
            device.set(L"szDriverName", wide(card->driver));
            device.set(L"bDefaultSoundRecording", first_card);
            device.set(L"bDefaultVoiceRecording", first_card);
        }
    }
}

void add_input_devices(dxdiag_node& list, const machine& host)
{
    // The file is made of blocks separated by blank lines. An "I:" line opens a new device node,
    // and name and handler lines fill the open one. Lines outside a block, where device is null,
    // are ignored. Missing or non-hex ids become 0.
    std::uint32_t index = 0;
    dxdiag_node* device = nullptr;
    for (const auto& line : sysfs::lines(host.at("/proc/bus/input/devices"))) {
        if (line.empty()) {
            device = nullptr;
        } else if (line.rfind("I: ", 0) == 0) {
            device = &list.add_child(std::to_wstring(index++));
            device->set(L"dwVendorID", number<std::uint32_t>(field_value(line, "Vendor"), 16).value_or(0));
            device->set(L"dwProductID", number<std::uint32_t>(field_value(line, "Product"), 16).value_or(0));
            device->set(L"bAttached", true);
        } else if (device && line.rfind("N: Name=\"", 0) == 0 && line.size() >= 10 && line.back() == '"') {
            // Strips the 9-character prefix and the closing quote, so 'N: Name="Pad"' gives "Pad".
            device->set(L"szInstanceName", wide(line.substr(9, line.size() - 10)));
        } else if (device && line.rfind("H: Handlers=", 0) == 0) {
            std::istringstream handlers(line.substr(12));
            for (std::string handler; handlers >> handler;) {
                if (handler.rfind("js", 0) == 0) {
                    // A handler "js0" sets dwJoystickID to 0; with several js handlers, the last
                    // one stays.
                    if (const auto joystick = number<std::uint32_t>(handler.substr(2))) {
                        device->set(L"dwJoystickID", *joystick);
                    }
                }
            }
        }
    }
}

} // namespace corvanta::platform::machine_tree
