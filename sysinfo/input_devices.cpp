// DirectInput devices of the device inventory.
#include "sysinfo/device_builders.h"

#include "sysinfo/hardware_log.h"
#include "sysinfo/record_reader.h"

namespace corvanta::iware::input {

// A null container yields a default-constructed record with no log block.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    device_properties_t record;
    if (!source) {
        return record;
    }
    // The reader logs a separator first and then one line per field, right after its read, so the
    // order of these calls is the order of the log lines.
    record_reader r(info, source);
    r.unsigned_number(record.dwJoystickID, L"dwJoystickID", "Joystick ID\t\t\t\t: %d");
    r.unsigned_number(record.dwProductID, L"dwProductID", "Product ID\t\t\t\t\t: %d");
    r.unsigned_number(record.dwVendorID, L"dwVendorID", "Vendor ID\t\t\t\t\t: %d");
    r.yes_no(record.bAttached, L"bAttached", "Attached\t\t\t        : %s");
    r.text(record.szInstanceName, L"szInstanceName", "Instance Name              : %s");
    r.text(record.szFFDriverName, L"szFFDriverName", "FF Driver Name             : %s");
    return record;
}

std::vector<device_properties_t> gather_devices()
{
    log::write("Gather input properties start");
    // Each device container found under this path is turned into a record by read_device; the
    // start and end lines bracket the enumeration in the log.
    auto devices = windxdiag::enumerate_devices<device_properties_t>(
        windxdiag::DxDiagInfo::instance(), L"DxDiag_DirectInput.DxDiag_DirectInputDevices", nullptr, read_device);
    log::write("Gather input properties end");
    return devices;
}

} // namespace corvanta::iware::input
