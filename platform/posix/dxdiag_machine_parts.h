// The lists of the Linux device inventory, each filled from its own /sys or /proc files.
#pragma once

#include "platform/posix/dxdiag_memory_tree.h"

#include <filesystem>
#include <string>

namespace corvanta::platform::machine_tree {

struct machine {
    std::filesystem::path root;
    std::string kernel_release;

    std::filesystem::path at(const std::string& absolute) const { return root / absolute.substr(1); }
};

void add_display_devices(dxdiag_node& list, const machine& host);
void add_capture_filters(dxdiag_node& list, const machine& host);
void add_sound_devices(dxdiag_node& playback, dxdiag_node& capture, const machine& host);
void add_input_devices(dxdiag_node& list, const machine& host);
void add_logical_disks(dxdiag_node& list, const machine& host);
void add_system_devices(dxdiag_node& list, const machine& host);
void add_usb_roots(dxdiag_node& list, const machine& host);

// Adds the "Drivers" child with the driver bound to the device in `device_folder`; nothing when no
// driver is bound.
void add_driver_files(dxdiag_node& device, const std::filesystem::path& device_folder, const std::string& bus,
                      const machine& host);

// "PCI\VEN_1AF4&DEV_1041&SUBSYS_11001AF4&REV_01"; empty when the folder has no PCI identity.
std::string pci_hardware_id(const std::filesystem::path& device_folder);

} // namespace corvanta::platform::machine_tree
