// Disks, PCI functions, USB devices and driver files of the Linux device inventory.
#include "platform/posix/dxdiag_machine_parts.h"
#include "platform/posix/sysfs_files.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <sstream>
#include <vector>

namespace corvanta::platform::machine_tree {
namespace {

namespace fs = std::filesystem;
using sysfs::wide;

// /proc/mounts writes blanks, tabs, line breaks and backslashes in paths as three octal digits.
std::string unescape_mount_path(const std::string& text)
{
    // Each backslash followed by exactly three octal digits becomes the one byte they encode, and
    // the digits are skipped. Every other character, a lone backslash included, is copied
    // unchanged, so "/mnt/my\040disk" becomes "/mnt/my disk".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // True only when three characters follow position i and all are octal digits;
        // find_first_not_of then returns npos or a position at or past i+4.
        const bool octal = i + 4 <= text.size() && text.find_first_not_of("01234567", i + 1) >= i + 4;
        if (text[i] == '\\' && octal) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string disk_model(const machine& host, const std::string& block_name)
{
    const auto block = host.at("/sys/class/block/" + block_name);
    // A partition's own folder lies inside its disk's.
    std::error_code error;
    // So "sda1" reads its model from sda's folder. If the existence check itself fails, error is
    // set, exists returns false, and the folder is treated as a whole disk.
    const auto disk = fs::exists(block / "partition", error) ? block / ".." : block;
    return sysfs::first_line(disk / "device" / "model");
}

// Constant data rather than a static object: the gathering thread may still be reading it while a game
// that left without shutdown_module has its statics destroyed.
const char* pci_class_name(std::uint32_t class_code)
{
    // The table is indexed by the base class, the top byte of the 24-bit class code: 0x030000
    // gives index 3, "Display controller". Base classes past the table give "Coprocessor" for 0x40
    // and "Unassigned class" otherwise, as for the 0xFF0000 used when the class file cannot be
    // read.
    static constexpr const char* names[] = {
        "Unclassified device",
        "Mass storage controller",
        "Network controller",
        "Display controller",
        "Multimedia controller",
        "Memory controller",
        "Bridge",
        "Communication controller",
        "Generic system peripheral",
        "Input device controller",
        "Docking station",
        "Processor",
        "Serial bus controller",
        "Wireless controller",
        "Intelligent controller",
        "Satellite communications controller",
        "Encryption controller",
        "Signal processing controller",
        "Processing accelerator",
        "Non-essential instrumentation",
    };
    const std::uint32_t base_class = class_code >> 16;
    if (base_class < std::size(names)) {
        return names[base_class];
    }
    return base_class == 0x40 ? "Coprocessor" : "Unassigned class";
}

// "1-1.2" hangs below "1-1", "1-1" below the root hub "usb1".
std::string usb_parent(const std::string& name)
{
    // A dot separates the last port of a hub chain, so "1-1.2.3" hangs below "1-1.2". Without a
    // dot, the text before the dash is the bus number. A name with neither has no parent and gives
    // an empty string.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        return name.substr(0, dot);
    }
    const auto dash = name.find('-');
    return dash == std::string::npos ? std::string() : "usb" + name.substr(0, dash);
}

// Fills one device's node from its sysfs folder, then recurses into each name listed under it in
// children, naming the child nodes 0, 1, 2 in list order. Unreadable ids become 0, and the
// description falls back to the manufacturer when the product file yields nothing.
void fill_usb_device(dxdiag_node& device, const std::string& name,
                     const std::map<std::string, std::vector<std::string>>& children, const machine& host)
{
    const auto folder = host.at("/sys/bus/usb/devices/" + name);
    const auto vendor = sysfs::hex_value(folder / "idVendor").value_or(0);
    const auto product = sysfs::hex_value(folder / "idProduct").value_or(0);
    device.set(L"dwVendorID", vendor);
    device.set(L"dwProductID", product);
    auto description = sysfs::first_line(folder / "product");
    device.set(L"szDescription", wide(description.empty() ? sysfs::first_line(folder / "manufacturer") : description));
    device.set(L"szLocation", wide(name));
    device.set(L"szMatchingDeviceId",
               wide("USB\\VID_" + sysfs::hex_text(vendor, 4, false) + "&PID_" + sysfs::hex_text(product, 4, false)));
    device.set(L"szService", wide(sysfs::link_name(folder / "driver")));
    add_driver_files(device, folder, "usb", host);
    // A device with no entry in children is a leaf, and the recursion stops here.
    const auto below = children.find(name);
    if (below == children.end()) {
        return;
    }
    std::uint32_t index = 0;
    for (const auto& child_name : below->second) {
        fill_usb_device(device.add_child(std::to_wstring(index++)), child_name, children, host);
    }
}

} // namespace

// Builds a Windows-style PCI hardware id from the device folder's id files. It is empty when the
// vendor or device id cannot be read, and callers then skip the device. Missing subsystem ids and
// revision count as 0. The SUBSYS part puts the subsystem device before the subsystem vendor.
std::string pci_hardware_id(const fs::path& device_folder)
{
    const auto vendor = sysfs::hex_value(device_folder / "vendor");
    const auto device = sysfs::hex_value(device_folder / "device");
    if (!vendor || !device) {
        return {};
    }
    const auto sub_vendor = sysfs::hex_value(device_folder / "subsystem_vendor").value_or(0);
    const auto sub_device = sysfs::hex_value(device_folder / "subsystem_device").value_or(0);
    const auto revision = sysfs::hex_value(device_folder / "revision").value_or(0);
    return "PCI\\VEN_" + sysfs::hex_text(*vendor, 4, false) + "&DEV_" + sysfs::hex_text(*device, 4, false) +
           "&SUBSYS_" + sysfs::hex_text(sub_device, 4, false) + sysfs::hex_text(sub_vendor, 4, false) + "&REV_" +
           sysfs::hex_text(revision, 2, false);
}

// Adds one "Drivers" child "0" for the driver bound to the device, or nothing when there is no
// driver link. The version comes from the module's version file, else the kernel release; szPath
// names the driver's sysfs folder, not a file.
void add_driver_files(dxdiag_node& device, const fs::path& device_folder, const std::string& bus, const machine& host)
{
    const auto driver = sysfs::link_name(device_folder / "driver");
    if (driver.empty()) {
        return;
    }
    const auto module = sysfs::link_name(device_folder / "driver" / "module");
    auto& file = device.add_child(L"Drivers").add_child(L"0");
    file.set(L"szName", wide(driver));
    file.set(L"szPath", wide("/sys/bus/" + bus + "/drivers/" + driver));
    file.set(L"bExists", true);
    auto version = module.empty() ? std::string() : sysfs::first_line(host.at("/sys/module/" + module + "/version"));
    file.set(L"szVersion", wide(version.empty() ? host.kernel_release : version));
    const auto size =
        module.empty() ? std::nullopt : sysfs::decimal_value(host.at("/sys/module/" + module + "/coresize"));
    // The module's core size, 0 when unknown, is capped at INT32_MAX so the signed property cannot
    // turn negative.
    file.set(L"lNumBytes", static_cast<std::int32_t>(std::min<std::uint32_t>(size.value_or(0), INT32_MAX)));
}

void add_logical_disks(dxdiag_node& list, const machine& host)
{
    // Mount points already listed; only the first /proc/mounts line for each one becomes a disk.
    std::set<std::string> seen;
    std::uint32_t index = 0;
    for (const auto& line : sysfs::lines(host.at("/proc/mounts"))) {
        std::istringstream fields(line);
        std::string source;
        std::string target;
        std::string type;
        // Skips lines with fewer than three fields, and mounts whose source is not a /dev/ node,
        // such as proc or tmpfs.
        if (!(fields >> source >> target >> type) || source.rfind("/dev/", 0) != 0) {
            continue;
        }
        target = unescape_mount_path(target);
        if (!seen.insert(target).second) {
            continue;
        }
        auto& disk = list.add_child(std::to_wstring(index++));
        disk.set(L"szDriveLetter", wide(target));
        disk.set(L"szFileSystem", wide(type));
        disk.set(L"szModel", wide(disk_model(host, fs::path(source).filename().string())));
        // Space comes from statvfs of the mount point. Blocks available to unprivileged users and
        // total blocks are each multiplied by the fragment size in 64 bits, so 1000 blocks of 4096
        // bytes give "4096000". When statvfs fails, both properties are left out.
        struct statvfs figures {};
        if (statvfs(host.at(target).c_str(), &figures) == 0) {
            disk.set(L"szFreeSpace", wide(std::to_string(std::uint64_t{figures.f_bavail} * figures.f_frsize)));
            disk.set(L"szMaxSpace", wide(std::to_string(std::uint64_t{figures.f_blocks} * figures.f_frsize)));
        }
    }
}

void add_system_devices(dxdiag_node& list, const machine& host)
{
    const auto pci = host.at("/sys/bus/pci/devices");
    // Addresses are fixed-width hexadecimal: their plain order is the bus order.
    auto addresses = sysfs::entries(pci);
    std::sort(addresses.begin(), addresses.end());
    std::uint32_t index = 0;
    for (const auto& address : addresses) {
        const auto folder = pci / address;
        const auto id = pci_hardware_id(folder);
        // Devices without readable vendor and device ids are skipped before an index is taken, so
        // child names stay 0, 1, 2 without gaps.
        if (id.empty()) {
            continue;
        }
        auto& device = list.add_child(std::to_wstring(index++));
        device.set(L"szDescription", wide(pci_class_name(sysfs::hex_value(folder / "class").value_or(0xFF0000))));
        device.set(L"szDeviceID", wide(id + "\\" + address));
        add_driver_files(device, folder, "pci", host);
    }
}

void add_usb_roots(dxdiag_node& list, const machine& host)
{
    // Works in two passes. First, every device name is filed either as a root hub ("usb<N>") or
    // under its parent's name. Then each root is filled, and fill_usb_device pulls in its
    // descendants. A device whose parent never appears among the entries is never reached.
    std::vector<std::string> roots;
    std::map<std::string, std::vector<std::string>> children;
    for (const auto& name : sysfs::entries(host.at("/sys/bus/usb/devices"))) {
        if (name.find(':') != std::string::npos) {
            continue; // an interface of a device, not a device
        }
        if (name.rfind("usb", 0) == 0) {
            roots.push_back(name);
        } else if (const auto parent = usb_parent(name); !parent.empty()) {
            children[parent].push_back(name);
        }
    }
    std::uint32_t index = 0;
    for (const auto& root : roots) {
        fill_usb_device(list.add_child(std::to_wstring(index++)), root, children, host);
    }
}

} // namespace corvanta::platform::machine_tree
