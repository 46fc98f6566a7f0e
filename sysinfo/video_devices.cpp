// Display devices and video-capture filters of the device inventory.
#include "sysinfo/device_builders.h"

#include "sysinfo/hardware_log.h"
#include "sysinfo/record_reader.h"

#include <string>
#include <variant>

namespace corvanta::iware::video {

// A null container yields a default-constructed record with no log block.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    device_properties_t record;
    if (!source) {
        return record;
    }
    // The reader logs a separator, then one line per field right after it is read, so this
    // sequence is also the layout of the device's block in the log.
    record_reader r(info, source);
    // Text properties are copied into the record as UTF-8 and logged through the line's %s.
    r.text(record.szDeviceName, L"szDeviceName", "Device Name                : %s");
    r.text(record.szDescription, L"szDescription", "Device Description         : %s");
    r.text(record.szKeyDeviceID, L"szKeyDeviceID", "Key Device ID              : %s");
    r.text(record.szKeyDeviceKey, L"szKeyDeviceKey", "Key Device Key             : %s");
    r.text(record.szManufacturer, L"szManufacturer", "Manufacturer               : %s");
    r.text(record.szChipType, L"szChipType", "Chip Type                  : %s");
    r.text(record.szDACType, L"szDACType", "Dac Type                   : %s");
    r.text(record.szRevision, L"szRevision", "Revision                   : %s");
    // Localized and English forms are read as separate properties and both kept.
    r.text(record.szDisplayMemoryLocalized, L"szDisplayMemoryLocalized", "Display Memory Localized   : %s");
    r.text(record.szDisplayMemoryEnglish, L"szDisplayMemoryEnglish", "Display Memory English     : %s");
    r.text(record.szDisplayModeLocalized, L"szDisplayModeLocalized", "Display Mode Localized     : %s");
    r.text(record.szDisplayModeEnglish, L"szDisplayModeEnglish", "Display Mode English       : %s");
    // The display mode is read as unsigned numbers: width, height, bits per pixel and refresh
    // rate.
    r.unsigned_number(record.dwWidth, L"dwWidth", "Display Width              : %d");
    r.unsigned_number(record.dwHeight, L"dwHeight", "Display Height             : %d");
    r.unsigned_number(record.dwBpp, L"dwBpp", "BPP                        : %d");
    r.unsigned_number(record.dwRefreshRate, L"dwRefreshRate", "Refresh Rate               : %d");
    r.text(record.szMonitorName, L"szMonitorName", "Monitor Name               : %s");
    r.text(record.szMonitorMaxRes, L"szMonitorMaxRes", "Monitor Max Resolution      : %s");
    r.text(record.szDriverName, L"szDriverName", "Driver Name                : %s");
    r.text(record.szDriverVersion, L"szDriverVersion", "Driver Version             : %s");
    r.text(record.szDriverAttributes, L"szDriverAttributes", "Driver Attribute           : %s");
    r.text(record.szDriverLanguageEnglish, L"szDriverLanguageEnglish", "Driver Language English    : %s");
    r.text(record.szDriverLanguageLocalized, L"szDriverLanguageLocalized", "Language Localized        : %s");
    r.text(record.szDriverDateEnglish, L"szDriverDateEnglish", "Driver Date English        : %s");
    r.text(record.szDriverDateLocalized, L"szDriverDateLocalized", "Driver Date Localized      : %s");
    // The signed overload is chosen by the field's type; a 64-bit field logs a negative size as
    // its unsigned pattern, so -1 shows as 18446744073709551615.
    r.signed_number(record.lDriverSize, L"lDriverSize", "Driver Size                : %d");
    r.text(record.szMiniVdd, L"szMiniVdd", "Mini Vdd                   : %s");
    r.text(record.szMiniVddDateLocalized, L"szMiniVddDateLocalized", "Mini Vdd Date Localized    : %s");
    r.text(record.szMiniVddDateEnglish, L"szMiniVddDateEnglish", "Mini Vdd Date English      : %s");
    r.signed_number(record.lMiniVddSize, L"lMiniVddSize", "Mini Vdd Size              : %d");
    r.text(record.szVdd, L"szVdd", "Vdd                        : %s");
    // Driver and rendering flags are logged as Yes or No.
    r.yes_no(record.bCanRenderWindow, L"bCanRenderWindow", "Can Render Window          : %s");
    r.yes_no(record.bDriverBeta, L"bDriverBeta", "Driver Beta                : %s");
    r.yes_no(record.bDriverDebug, L"bDriverDebug", "Driver Debug               : %s");
    r.yes_no(record.bDriverSigned, L"bDriverSigned", "Driver Signed              : %s");
    r.yes_no(record.bDriverSignedValid, L"bDriverSignedValid", "Driver Signer Valid        : %s");
    // The DDI level is read as a number and also as English and localized text.
    r.unsigned_number(record.dwDDIVersion, L"dwDDIVersion", "DDI Version                : %d");
    r.text(record.szDDIVersionEnglish, L"szDDIVersionEnglish", "DDI Version English        : %s");
    r.text(record.szDDIVersionLocalized, L"szDDIVersionLocalized", "DDI Version Localized      : %s");
    // The adapter index is read as an unsigned number.
    r.unsigned_number(record.iAdapter, L"iAdapter", "Adapter                    : %d");
    // The PCI-style identifiers are kept as the text the property holds, not parsed into numbers.
    r.text(record.szVendorId, L"szVendorId", "Vendor Id                  : %s");
    r.text(record.szDeviceId, L"szDeviceId", "Device Id                  : %s");
    r.text(record.szSubSysId, L"szSubSysId", "Sub Sys Id                 : %s");
    r.text(record.szRevisionId, L"szRevisionId", "Revision Id                : %s");
    // The WHQL level is logged in decimal.
    r.unsigned_number(record.dwWHQLLevel, L"dwWHQLLevel", "WHQL Level                 : %d");
    r.text(record.szDeviceIdentifier, L"szDeviceIdentifier", "Device Identifier          : %s");
    r.text(record.szDriverSignDate, L"szDriverSignDate", "Driver Sign Date           : %s");
    // Acceleration and AGP flags follow as Yes/No values.
    r.yes_no(record.bNoHardware, L"bNoHardware", "No hardware                : %s");
    r.yes_no(record.bDDAccelerationEnabled, L"bDDAccelerationEnabled", "DD Acceleration Enabled    : %s");
    r.yes_no(record.b3DAccelerationExists, L"b3DAccelerationExists", "3D Acceleration Exists     : %s");
    r.yes_no(record.b3DAccelerationEnabled, L"b3DAccelerationEnabled", "3D Acceleration Enabled    : %s");
    r.yes_no(record.bAGPEnabled, L"bAGPEnabled", "AGP Enabled                : %s");
    r.yes_no(record.bAGPExists, L"bAGPExists", "AGP Exists                 : %s");
    r.yes_no(record.bAGPExistenceValid, L"bAGPExistenceValid", "AGP Existence Valid        : %s");
    // Status, notes and help texts follow, each with localized and English forms where both exist.
    r.text(record.szDXVAModes, L"szDXVAModes", "DXVA Modes                 : %s");
    r.text(record.szDDStatusLocalized, L"szDDStatusLocalized", "DD Status Localized        : %s");
    r.text(record.szDDStatusEnglish, L"szDDStatusEnglish", "DD Status English          : %s");
    r.text(record.szD3DStatusLocalized, L"szD3DStatusLocalized", "D3D Status Localized       : %s");
    r.text(record.szD3DStatusEnglish, L"szD3DStatusEnglish", "D3D Status English         : %s");
    r.text(record.szAGPStatusLocalized, L"szAGPStatusLocalized", "AGP Status Localized       : %s");
    r.text(record.szAGPStatusEnglish, L"szAGPStatusEnglish", "AGP Status English         : %s");
    r.text(record.szNotesLocalized, L"szNotesLocalized", "Notes Localized            : %s");
    r.text(record.szNotesEnglish, L"szNotesEnglish", "Notes English              : %s");
    r.text(record.szRegHelpText, L"szRegHelpText", "Reg Help Text              : %s");
    // The test results for each Direct3D generation close the record, so they are the last lines
    // of the device's block.
    r.text(record.szTestResultDDLocalized, L"szTestResultDDLocalized", "Test Result DD Localized   : %s");
    r.text(record.szTestResultDDEnglish, L"szTestResultDDEnglish", "Test Result DD English     : %s");
    r.text(record.szTestResultD3D7Localized, L"szTestResultD3D7Localized", "Test Result D3D7 Localized : %s");
    r.text(record.szTestResultD3D7English, L"szTestResultD3D7English", "Test Result D3D7 English   : %s");
    r.text(record.szTestResultD3D8Localized, L"szTestResultD3D8Localized", "Test Result D3D8 Localized : %s");
    r.text(record.szTestResultD3D8English, L"szTestResultD3D8English", "Test Result D3D8 English   : %s");
    r.text(record.szTestResultD3D9Localized, L"szTestResultD3D9Localized", "Test Result D3D9 Localized : %s");
    r.text(record.szTestResultD3D9English, L"szTestResultD3D9English", "Test Result D3D9 English   : %s");
    return record;
}

// The filter record has its own field set; counts and merit use the signed overload.
capture_device_properties_t read_capture_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    capture_device_properties_t record;
    // A null container yields a default filter record with nothing logged.
    if (!source) {
        return record;
    }
    record_reader r(info, source);
    r.signed_number(record.dwInputs, L"dwInputs", "dw Inputs                  : %d");
    r.signed_number(record.dwOutputs, L"dwOutputs", "dw Outputs                 : %d");
    r.signed_number(record.dwMerit, L"dwMerit", "dw Merit                   : %d");
    // The filter's name, version, file and category are read as text.
    r.text(record.szName, L"szName", "Name                       : %s");
    r.text(record.szVersion, L"szVersion", "Version                    : %s");
    r.text(record.szFileName, L"szFileName", "File Name                  : %s");
    r.text(record.szFileVersion, L"szFileVersion", "File Version               : %s");
    r.text(record.szCatName, L"szCatName", "Category Name              : %s");
    return record;
}

// Returns true only for a container whose szCatName holds text exactly equal to "Video Capture
// Sources"; the comparison is case-sensitive.
bool is_capture_source(windxdiag::DxDiagInfo&, windxdiag::container* source)
{
    if (!source) {
        return false;
    }
    const auto category = source->property(L"szCatName");
    // get_if yields null when the property is not a wide string, so a missing or non-text category
    // counts as not a capture source.
    const auto* text = std::get_if<std::wstring>(&category);
    return text && *text == L"Video Capture Sources";
}

std::vector<device_properties_t> gather_devices()
{
    log::write("Gather video properties start");
    // Each container under the display-device path becomes a record through read_device; no filter
    // is passed.
    auto devices = windxdiag::enumerate_devices<device_properties_t>(windxdiag::DxDiagInfo::instance(),
                                                                      L"DxDiag_DisplayDevices", nullptr, read_device);
    log::write("Gather video properties end");
    return devices;
}

std::vector<capture_device_properties_t> gather_capture_devices()
{
    log::write("Gather video capture properties start");
    // is_capture_source is passed as an extra argument, so enumeration over all DirectShow filters
    // is given the category test for each container.
    auto devices = windxdiag::enumerate_devices<capture_device_properties_t>(
        windxdiag::DxDiagInfo::instance(), L"DxDiag_DirectShowFilters", nullptr, read_capture_device,
        is_capture_source);
    log::write("Gather video capture properties end");
    return devices;
}

} // namespace corvanta::iware::video
