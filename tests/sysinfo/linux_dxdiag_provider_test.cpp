/*
 * Lays out small imitations of /sys and /proc in a temporary folder and turns them into a provider
 * tree with read_machine_tree. Every list is then read back through enumerate_devices and the same
 * builders the gathering uses, so the expectations are the values a report would show.
 * fake_machine writes the files and symbolic links, and tree_reader turns a finished tree into a
 * DxDiagInfo. A second test reads an empty folder, and a third reads the running machine and
 * compares its counts with /sys/bus/pci and /proc/mounts.
 */
#include "platform/posix/dxdiag_machine_tree.h"

#include "sysinfo/device_builders.h"
#include "testing/fixtures/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace corvanta::platform {
namespace {

namespace fs = std::filesystem;

// A folder laid out like the parts of /sys and /proc that the inventory reads.
class fake_machine {
public:
    const fs::path& root() const { return temp_.path(); }

    // Creates the missing folders first and writes in binary mode, so text such as the EDID bytes,
    // NULs included, lands unchanged.
    void file(const std::string& path, const std::string& text)
    {
        const auto full = root() / path;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }

    void link(const std::string& path, const std::string& target)
    {
        const auto full = root() / path;
        fs::create_directories(full.parent_path());
        fs::create_symlink(target, full);
    }

    // A device bound to `driver` of `bus`, whose module (when given) has a version and a size.
    void bind(const std::string& device, const std::string& bus, const std::string& driver, const std::string& module)
    {
        // The driver folder is shared by every device bound to the same bus and driver, so a
        // module attached by a later bind is seen by earlier devices too. With a module, its
        // version is "2.1" and its size 65536, the figures the driver expectations check.
        const auto driver_folder = "sys/bus/" + bus + "/drivers/" + driver;
        fs::create_directories(root() / driver_folder);
        link(device + "/driver", (root() / driver_folder).string());
        // An empty module leaves the driver without a module link. The USB root bound this way
        // expects the kernel release as its version and 0 bytes.
        if (!module.empty()) {
            file("sys/module/" + module + "/version", "2.1\n");
            file("sys/module/" + module + "/coresize", "65536\n");
            link(driver_folder + "/module", (root() / "sys/module" / module).string());
        }
    }

private:
    testing::temp_folder temp_;
};

// The values a walk of the tree gives, seen through the inventory's own builders.
class tree_reader {
public:
    // The tree is moved into the provider, which builds a fresh memory root from it on each call.
    explicit tree_reader(dxdiag_node tree)
        : info_([tree = std::move(tree)] { return make_memory_root(tree); })
    {
    }

    template <class T, class Build>
    std::vector<T> list(const wchar_t* path, Build build)
    {
        return iware::windxdiag::enumerate_devices<T>(info_, path, nullptr, build);
    }

private:
    iware::windxdiag::DxDiagInfo info_;
};

TEST(linux_dxdiag_provider, fills_every_list_from_the_machines_files)
{
    fake_machine machine;
    machine.file("proc/sys/kernel/osrelease", "6.1.0-test\n");

    // These are the PCI ids of the one graphics card. The expected key ID puts subsystem device
    // before subsystem vendor, giving SUBSYS_86941043.
    machine.file("sys/class/drm/card0/device/vendor", "0x8086\n");
    machine.file("sys/class/drm/card0/device/device", "0x3e92\n");
    machine.file("sys/class/drm/card0/device/subsystem_vendor", "0x1043\n");
    machine.file("sys/class/drm/card0/device/subsystem_device", "0x8694\n");
    machine.file("sys/class/drm/card0/device/revision", "0x02\n");
    // card0 is bound without a module, yet its driver version is expected as "2.1". That can only
    // come from the module link that the bind further down adds to the shared i915 driver folder.
    machine.bind("sys/class/drm/card0/device", "pci", "i915", "");
    // Of the two connectors only DP-1 is connected. Its first mode gives the 2560 x 1440 width,
    // height and mode text, and the largest mode, 3840x2160, gives the maximum resolution.
    machine.file("sys/class/drm/card0-HDMI-A-1/status", "disconnected\n");
    machine.file("sys/class/drm/card0-DP-1/status", "connected\n");
    machine.file("sys/class/drm/card0-DP-1/modes", "2560x1440\n3840x2160\n1920x1080\n");
    // A 128-byte EDID with a tag byte at offset 75 and 13 bytes of text from offset 77. The
    // newline and padding spaces must be cut to give the monitor name "Studio 27".
    std::string edid(128, '\0');
    edid[72 + 3] = '\xFC';
    edid.replace(72 + 5, 13, "Studio 27\n   ");
    machine.file("sys/class/drm/card0-DP-1/edid", edid);
    machine.file("sys/class/drm/renderD128/dev", "226:128\n");

    // Two nodes share the same name, and only one camera is expected: /dev/video0, the node with
    // index 0.
    machine.file("sys/class/video4linux/video0/name", "Example Webcam\n");
    machine.file("sys/class/video4linux/video0/index", "0\n");
    machine.file("sys/class/video4linux/video1/name", "Example Webcam\n");
    machine.file("sys/class/video4linux/video1/index", "1\n");

    // Card 0 has a playback and a capture stream, and card 1 has only a capture stream. The
    // expected speaker is card 0, described by the text after " - " with the driver name before
    // it. Of the two microphones, only card 0's is the default.
    machine.file("proc/asound/cards", " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                      "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                      " 1 [Mic            ]: USB-Audio - USB Microphone\n"
                                      "                      USB Microphone at usb-0000:00:14.0-2\n");
    machine.file("proc/asound/card0/pcm0p/info", "");
    machine.file("proc/asound/card0/pcm0c/info", "");
    machine.file("proc/asound/card1/pcm0c/info", "");

    // The keyboard has no js handler and gets joystick ID 0. The gamepad's js1 gives ID 1, and its
    // Vendor and Product fields are read as hexadecimal.
    machine.file("proc/bus/input/devices", "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
                                           "N: Name=\"AT Translated Set 2 keyboard\"\n"
                                           "H: Handlers=sysrq kbd event0 leds\n"
                                           "\n"
                                           "I: Bus=0003 Vendor=045e Product=02ea Version=0301\n"
                                           "N: Name=\"Example Gamepad\"\n"
                                           "H: Handlers=event5 js1\n"
                                           "\n");

    fs::create_directories(machine.root() / "mnt/data dir");
    // The proc line has no /dev/ source, and the last line repeats the root mount. Two drives are
    // expected, / and /mnt/data dir, the latter once \040 is read as a space.
    machine.file("proc/mounts", "proc /proc proc rw 0 0\n"
                                "/dev/nvme0n1p2 / ext4 rw 0 0\n"
                                "/dev/sdb1 /mnt/data\\040dir vfat rw 0 0\n"
                                "/dev/nvme0n1p2 / ext4 rw 0 0\n");
    // The root partition's model is found through the class/block link to the partition, whose
    // parent folder holds device/model; the trailing spaces are trimmed. sdb1 has no such entry,
    // so its model stays empty.
    machine.file("sys/devices/nvme0n1/device/model", "Example NVMe 1TB  \n");
    machine.file("sys/devices/nvme0n1/nvme0n1p2/partition", "2\n");
    machine.link("sys/class/block/nvme0n1p2", (machine.root() / "sys/devices/nvme0n1/nvme0n1p2").string());

    // Two PCI functions. Class 0x030000 is expected as "Display controller" and 0x060100 as
    // "Bridge". The system device ID is the key ID followed by the PCI address.
    machine.file("sys/bus/pci/devices/0000:00:02.0/vendor", "0x8086\n");
    machine.file("sys/bus/pci/devices/0000:00:02.0/device", "0x3e92\n");
    machine.file("sys/bus/pci/devices/0000:00:02.0/class", "0x030000\n");
    machine.file("sys/bus/pci/devices/0000:00:02.0/revision", "0x02\n");
    machine.file("sys/bus/pci/devices/0000:00:02.0/subsystem_vendor", "0x1043\n");
    machine.file("sys/bus/pci/devices/0000:00:02.0/subsystem_device", "0x8694\n");
    machine.bind("sys/bus/pci/devices/0000:00:02.0", "pci", "i915", "i915");
    // The second function has no driver link, revision or subsystem files, so its driver list is
    // empty.
    machine.file("sys/bus/pci/devices/0000:00:1f.0/vendor", "0x8086\n");
    machine.file("sys/bus/pci/devices/0000:00:1f.0/device", "0xa305\n");
    machine.file("sys/bus/pci/devices/0000:00:1f.0/class", "0x060100\n");

    // usb1 and usb2 are bus roots, with 1-1 and 1-2 under usb1 and with 1-1.2 and 1-1.10 under
    // 1-1. The expected children order puts 1-1.2 before 1-1.10, so ports compare as numbers;
    // plain string order would put 1-1.10 first.
    for (const auto& [name, product] : std::vector<std::pair<std::string, std::string>>{
             {"usb1", "xHCI Host Controller"}, {"1-1", "USB2.0 Hub"}, {"1-1.2", "Receiver"}, {"1-1.10", "Keyboard"},
             {"1-2", "USB Microphone"}, {"usb2", "xHCI Host Controller"}}) {
        // Only the receiver has its own ids, expected in upper case as USB\VID_046D&PID_C52B.
        machine.file("sys/bus/usb/devices/" + name + "/idVendor", name == "1-1.2" ? "046d\n" : "1d6b\n");
        machine.file("sys/bus/usb/devices/" + name + "/idProduct", name == "1-1.2" ? "c52b\n" : "0002\n");
        machine.file("sys/bus/usb/devices/" + name + "/product", product + "\n");
    }
    // An interface entry, named with a colon, that must not count as a device: 1-1 still has two
    // children.
    machine.file("sys/bus/usb/devices/1-1.2:1.0/bInterfaceClass", "03\n");
    machine.bind("sys/bus/usb/devices/usb1", "usb", "usb", "");

    tree_reader tree(read_machine_tree(machine.root()));
    using namespace iware;

    const auto displays = tree.list<video::device_properties_t>(L"DxDiag_DisplayDevices", video::read_device);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].szDeviceName, "/dev/dri/card0");
    EXPECT_EQ(displays[0].szDriverName, "i915");
    EXPECT_EQ(displays[0].szDriverVersion, "2.1");
    EXPECT_EQ(displays[0].szKeyDeviceID, "PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_02");
    EXPECT_EQ(displays[0].szVendorId, "0x8086");
    EXPECT_EQ(displays[0].szSubSysId, "0x86941043");
    EXPECT_EQ(displays[0].szMonitorName, "Studio 27");
    EXPECT_EQ(displays[0].dwWidth, 2560u);
    EXPECT_EQ(displays[0].dwHeight, 1440u);
    EXPECT_EQ(displays[0].szDisplayModeEnglish, "2560 x 1440");
    EXPECT_EQ(displays[0].szMonitorMaxRes, "3840,2160");

    const auto cameras = tree.list<video::capture_device_properties_t>(L"DxDiag_DirectShowFilters",
                                                                       video::read_capture_device);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].szName, "Example Webcam");
    EXPECT_EQ(cameras[0].szFileName, "/dev/video0");
    EXPECT_EQ(cameras[0].szCatName, "Video Capture Sources");

    const auto speakers =
        tree.list<sound::device_properties_t>(L"DxDiag_DirectSound.DxDiag_SoundDevices", sound::read_device);
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers[0].szDescription, "HDA Intel PCH");
    EXPECT_EQ(speakers[0].szDriverName, "HDA-Intel");
    EXPECT_TRUE(speakers[0].bDefaultSoundPlayback);
    const auto microphones = tree.list<sound::capture_device_properties_t>(
        L"DxDiag_DirectSound.DxDiag_SoundCaptureDevices", sound::read_capture_device);
    ASSERT_EQ(microphones.size(), 2u);
    EXPECT_TRUE(microphones[0].bDefaultSoundRecording);
    EXPECT_EQ(microphones[1].szDescription, "USB Microphone");
    EXPECT_FALSE(microphones[1].bDefaultSoundRecording);

    const auto inputs =
        tree.list<input::device_properties_t>(L"DxDiag_DirectInput.DxDiag_DirectInputDevices", input::read_device);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].szInstanceName, "AT Translated Set 2 keyboard");
    EXPECT_EQ(inputs[0].dwJoystickID, 0u);
    EXPECT_EQ(inputs[1].dwVendorID, 0x045eu);
    EXPECT_EQ(inputs[1].dwProductID, 0x02eau);
    EXPECT_EQ(inputs[1].dwJoystickID, 1u);
    EXPECT_TRUE(inputs[1].bAttached);

    const auto drives = tree.list<drive::device_properties_t>(L"DxDiag_LogicalDisks", drive::read_device);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].szDriveLetter, "/");
    EXPECT_EQ(drives[0].szFileSystem, "ext4");
    EXPECT_EQ(drives[0].szModel, "Example NVMe 1TB");
    EXPECT_GT(drives[0].total_space, 0u);
    EXPECT_EQ(drives[1].szDriveLetter, "/mnt/data dir");
    EXPECT_EQ(drives[1].szModel, "");

    const auto system =
        tree.list<system_device::device_properties_t>(L"DxDiag_SystemDevices", system_device::read_device);
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].szDescription, "Display controller");
    EXPECT_EQ(system[0].szDeviceID, "PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_02\\0000:00:02.0");
    ASSERT_EQ(system[0].drivers.size(), 1u);
    EXPECT_EQ(system[0].drivers[0].szName, "i915");
    EXPECT_EQ(system[0].drivers[0].szPath, "/sys/bus/pci/drivers/i915");
    EXPECT_EQ(system[0].drivers[0].szVersion, "2.1");
    EXPECT_EQ(system[0].drivers[0].lNumBytes, 65536);
    EXPECT_TRUE(system[0].drivers[0].bExists);
    EXPECT_EQ(system[1].szDescription, "Bridge");
    EXPECT_TRUE(system[1].drivers.empty());

    const auto usb_roots =
        tree.list<usb::device_properties_t>(L"DxDiag_DirectInput.DxDiag_DirectInputUSBRoot", usb::read_device_tree);
    ASSERT_EQ(usb_roots.size(), 2u);
    const auto& bus1 = usb_roots[0];
    EXPECT_EQ(bus1.szLocation, "usb1");
    EXPECT_EQ(bus1.szService, "usb");
    ASSERT_EQ(bus1.drivers.size(), 1u);
    EXPECT_EQ(bus1.drivers[0].szVersion, "6.1.0-test") << "a driver built into the kernel";
    EXPECT_EQ(bus1.drivers[0].lNumBytes, 0);
    ASSERT_EQ(bus1.children.size(), 2u);
    EXPECT_EQ(bus1.children[0].szDescription, "USB2.0 Hub");
    ASSERT_EQ(bus1.children[0].children.size(), 2u);
    EXPECT_EQ(bus1.children[0].children[0].szLocation, "1-1.2");
    EXPECT_EQ(bus1.children[0].children[0].szMatchingDeviceId, "USB\\VID_046D&PID_C52B");
    EXPECT_EQ(bus1.children[0].children[0].dwVendorID, 0x046du);
    EXPECT_EQ(bus1.children[0].children[1].szLocation, "1-1.10");
    EXPECT_EQ(bus1.children[1].szDescription, "USB Microphone");
    EXPECT_TRUE(usb_roots[1].children.empty());
}

// An empty folder still gives the six top-level containers in this order. DirectSound and
// DirectInput hold their lists one level lower, so each entry must be childless only below the
// other four.
TEST(linux_dxdiag_provider, a_machine_without_those_files_gives_empty_lists)
{
    testing::temp_folder empty;
    const auto tree = read_machine_tree(empty.path());
    std::vector<std::wstring> names;
    for (const auto& child : tree.children) {
        names.push_back(child.name);
        for (const auto& grandchild : child.children) {
            EXPECT_TRUE(grandchild.children.empty() || child.name == L"DxDiag_DirectSound" ||
                        child.name == L"DxDiag_DirectInput");
        }
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"DxDiag_DisplayDevices", L"DxDiag_DirectShowFilters",
                                                L"DxDiag_DirectSound", L"DxDiag_LogicalDisks", L"DxDiag_DirectInput",
                                                L"DxDiag_SystemDevices"}));
}

// Reads the running machine, so it depends on that machine's /sys and /proc. Each list path must
// resolve. The system devices must match the PCI functions that have a vendor file, and the drives
// must match the distinct mount points with a /dev/ source.
TEST(linux_dxdiag_provider, describes_this_machine)
{
    auto root = open_dxdiag_root();
    ASSERT_TRUE(root);
    for (const wchar_t* path :
         {L"DxDiag_DisplayDevices", L"DxDiag_DirectShowFilters", L"DxDiag_DirectSound.DxDiag_SoundDevices",
          L"DxDiag_DirectSound.DxDiag_SoundCaptureDevices", L"DxDiag_LogicalDisks",
          L"DxDiag_DirectInput.DxDiag_DirectInputDevices", L"DxDiag_DirectInput.DxDiag_DirectInputUSBRoot",
          L"DxDiag_SystemDevices"}) {
        EXPECT_TRUE(root->child(path)) << std::string(path, path + std::wcslen(path));
    }

    std::size_t pci_functions = 0;
    // The error_code overload makes a missing PCI folder count as zero functions instead of
    // throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/bus/pci/devices", error)) {
        pci_functions += fs::exists(entry.path() / "vendor") ? 1 : 0;
    }
    EXPECT_EQ(root->child(L"DxDiag_SystemDevices")->child_count(), pci_functions);

    std::set<std::string> block_mounts;
    std::ifstream mounts("/proc/mounts");
    // Reads the source and target fields, then drops the rest of the line. The set keeps a
    // repeated mount point only once.
    for (std::string source, target, rest; mounts >> source >> target && std::getline(mounts, rest);) {
        if (source.rfind("/dev/", 0) == 0) {
            block_mounts.insert(target);
        }
    }
    tree_reader tree(read_machine_tree("/"));
    const auto drives = tree.list<iware::drive::device_properties_t>(L"DxDiag_LogicalDisks", iware::drive::read_device);
    EXPECT_EQ(drives.size(), block_mounts.size());
    for (const auto& drive : drives) {
        EXPECT_FALSE(drive.szFileSystem.empty()) << drive.szDriveLetter;
        EXPECT_GE(drive.total_space, drive.free_space) << drive.szDriveLetter;
    }
}

} // namespace
} // namespace corvanta::platform
