// Builders that make one inventory record from one provider container, and the gatherers that read one
// whole list each for the gathering thread. A null container gives the default record.
#pragma once

#include "sysinfo/device_records.h"
#include "sysinfo/dxdiag_access.h"

#include <vector>

namespace corvanta::iware {

namespace device {
file_node read_file_node(windxdiag::DxDiagInfo& info, windxdiag::container* source);
// The files of the device's "Drivers" container.
std::vector<file_node> gather_driver_files(windxdiag::DxDiagInfo& info, windxdiag::container* device);
} // namespace device

namespace video {
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
capture_device_properties_t read_capture_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
// Only filters of the category "Video Capture Sources", exactly, are capture devices.
bool is_capture_source(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
std::vector<capture_device_properties_t> gather_capture_devices();
} // namespace video

namespace sound {
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
capture_device_properties_t read_capture_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
std::vector<capture_device_properties_t> gather_capture_devices();
} // namespace sound

namespace drive {
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
} // namespace drive

namespace input {
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
} // namespace input

namespace system_device {
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
} // namespace system_device

namespace usb {
// The device's properties and driver files, without its children.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source);
// The device with its whole subtree.
device_properties_t read_device_tree(windxdiag::DxDiagInfo& info, windxdiag::container* source);
std::vector<device_properties_t> gather_devices();
} // namespace usb

} // namespace corvanta::iware
