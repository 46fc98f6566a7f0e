// System devices, the USB device tree and the driver files both carry.
#include "sysinfo/device_builders.h"

#include "sysinfo/hardware_log.h"
#include "sysinfo/record_reader.h"

namespace corvanta::iware {

namespace device {

// Fills a file_node from one driver-file container; a null container gives a default record.
file_node read_file_node(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    file_node record;
    if (!source) {
        return record;
    }
    // One record_reader over info and source serves every read below. Each call names the field to
    // fill, the property key and a printf-style label line.
    record_reader r(info, source);
    r.signed_number(record.lNumBytes, L"lNumBytes", "Num Bytes                  : %d");
    r.yes_no(record.bExists, L"bExists", "Exists                     : %s");
    r.yes_no(record.bBeta, L"bBeta", "Beta                       : %s");
    r.yes_no(record.bDebug, L"bDebug", "Debug                      : %s");
    r.yes_no(record.bObsolete, L"bObsolete", "Obsolete                   : %s");
    r.yes_no(record.bProblem, L"bProblem", "Problem                    : %s");
    r.text(record.szName, L"szName", "Name                       : %s");
    r.text(record.szPath, L"szPath", "Path                       : %s");
    r.text(record.szVersion, L"szVersion", "Version                    : %s");
    r.text(record.szLanguageEnglish, L"szLanguageEnglish", "Language English           : %s");
    r.text(record.szLanguageLocalized, L"szLanguageLocalized", "Language Localized         : %s");
    r.text(record.szDatestampEnglish, L"szDatestampEnglish", "Datestamp English          : %s");
    r.text(record.szDatestampLocalized, L"szDatestampLocalized", "Datestamp Localized        : %s");
    r.text(record.szAttributes, L"szAttributes", "Attributes                 : %s");
    return record;
}

// Reads every child under "Drivers" in the given device container through enumerate_devices with
// read_file_node. A null device gives an empty list and writes no log lines.
std::vector<file_node> gather_driver_files(windxdiag::DxDiagInfo& info, windxdiag::container* device)
{
    if (!device) {
        return {};
    }
    log::write("Gathering driver properties start");
    auto files = windxdiag::enumerate_devices<file_node>(info, L"Drivers", device, read_file_node);
    log::write("Gathering driver properties end");
    return files;
}

} // namespace device

namespace system_device {

// Reads a system device's description and id, then its driver files, all from the same container;
// null gives a default record.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    device_properties_t record;
    if (!source) {
        return record;
    }
    record_reader r(info, source);
    r.text(record.szDescription, L"szDescription", "System Device Description  : %s");
    r.text(record.szDeviceID, L"szDeviceID", "System Device ID           : %s");
    // Driver files hang under the device's own container, so source is passed as the parent.
    record.drivers = device::gather_driver_files(info, source);
    return record;
}

// Starts from the provider singleton with a null parent and the top-level path to the system
// devices.
std::vector<device_properties_t> gather_devices()
{
    log::write("Gathering system device properties start");
    auto devices = windxdiag::enumerate_devices<device_properties_t>(windxdiag::DxDiagInfo::instance(),
                                                                      L"DxDiag_SystemDevices", nullptr, read_device);
    log::write("Gathering system device properties end");
    return devices;
}

} // namespace system_device

namespace usb {

// Reads a USB device's vendor and product ids, its text fields and its driver files. The start and
// end log lines are written even for a null container, which returns a default record.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    log::write("Reading related devices start");
    device_properties_t record;
    if (!source) {
        log::write("Reading related devices end");
        return record;
    }
    record_reader r(info, source);
    r.unsigned_number(record.dwVendorID, L"dwVendorID", "Vendor ID                  : %d");
    r.unsigned_number(record.dwProductID, L"dwProductID", "Product ID                 : %d");
    r.text(record.szDescription, L"szDescription", "Device Description         : %s");
    r.text(record.szLocation, L"szLocation", "Device Location            : %s");
    r.text(record.szMatchingDeviceId, L"szMatchingDeviceId", "Matching Device ID         : %s");
    r.text(record.szUpperFilters, L"szUpperFilters", "Upper Filters              : %s");
    r.text(record.szService, L"szService", "Service                    : %s");
    r.text(record.szLowerFilters, L"szLowerFilters", "Lower Filters              : %s");
    r.text(record.szOEMData, L"szOEMData", "OEM Data                   : %s");
    r.text(record.szFlags1, L"szFlags1", "Flag 1                     : %s");
    r.text(record.szFlags2, L"szFlags2", "Flag 2                     : %s");
    record.drivers = device::gather_driver_files(info, source);
    log::write("Reading related devices end");
    return record;
}

// Recursive: reads a node with read_device, then reads its children with this same function, so
// the result follows the USB tree node by node. A null container gives a default record.
device_properties_t read_device_tree(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    log::write("Reading USB devices start");
    log::write("Reading USB devices end");
    if (!source) {
        return {};
    }
    auto record = read_device(info, source);
    // The recursion ends at a node with no child containers.
    record.children = windxdiag::enumerate_children_devices<device_properties_t>(info, source, read_device_tree);
    return record;
}

// The dotted path reaches the USB root inside the DirectInput container, and each device found
// there is read as a whole subtree.
std::vector<device_properties_t> gather_devices()
{
    log::write("Gathering USB device properties start");
    auto devices = windxdiag::enumerate_devices<device_properties_t>(
        windxdiag::DxDiagInfo::instance(), L"DxDiag_DirectInput.DxDiag_DirectInputUSBRoot", nullptr,
        read_device_tree);
    log::write("Gathering USB device properties end");
    return devices;
}

} // namespace usb

} // namespace corvanta::iware
