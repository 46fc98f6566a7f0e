// The device inventory's records: one plain value type per kind of device, each field named after the
// provider property that fills it. A record built from no container keeps every default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::iware {

namespace device {

// One driver file of a device. System devices and USB nodes keep lists of these in their drivers
// vectors, and the report prints one line per file from szPath, szVersion, szLanguageEnglish,
// szDatestampEnglish and lNumBytes.
struct file_node {
    // Signed; the report prints it through as_unsigned, so -1 would appear as
    // 18446744073709551615.
    std::int64_t lNumBytes = 0;
    bool bExists = false;
    bool bBeta = false;
    bool bDebug = false;
    bool bObsolete = false;
    bool bProblem = false;
    std::string szName;
    std::string szPath;
    std::string szVersion;
    std::string szLanguageEnglish;
    std::string szLanguageLocalized;
    std::string szDatestampEnglish;
    std::string szDatestampLocalized;
    std::string szAttributes;
};

} // namespace device

namespace video {

// One display device. The report's display block prints only the English member of each
// Localized/English pair, so no output in the report comes from the Localized fields.
struct device_properties_t {
    std::string szDeviceName;
    std::string szDescription;
    std::string szKeyDeviceID;
    std::string szKeyDeviceKey;
    std::string szManufacturer;
    std::string szChipType;
    std::string szDACType;
    std::string szRevision;
    std::string szDisplayMemoryLocalized;
    std::string szDisplayMemoryEnglish;
    std::string szDisplayModeLocalized;
    std::string szDisplayModeEnglish;
    // Mode numbers default to 0, so a record built from a null container reports a 0 by 0 mode.
    std::uint64_t dwWidth = 0;
    std::uint64_t dwHeight = 0;
    std::uint64_t dwBpp = 0;
    std::uint64_t dwRefreshRate = 0;
    std::string szMonitorName;
    std::string szMonitorMaxRes;
    std::string szDriverName;
    std::string szDriverVersion;
    std::string szDriverAttributes;
    std::string szDriverLanguageEnglish;
    std::string szDriverLanguageLocalized;
    std::string szDriverDateEnglish;
    std::string szDriverDateLocalized;
    // Signed like the other byte sizes and printed through as_unsigned; lMiniVddSize is handled
    // the same way.
    std::int64_t lDriverSize = 0;
    std::string szMiniVdd;
    std::string szMiniVddDateLocalized;
    std::string szMiniVddDateEnglish;
    std::int64_t lMiniVddSize = 0;
    std::string szVdd;
    bool bCanRenderWindow = false;
    bool bDriverBeta = false;
    bool bDriverDebug = false;
    bool bDriverSigned = false;
    bool bDriverSignedValid = false;
    std::uint64_t dwDDIVersion = 0;
    std::string szDDIVersionEnglish;
    std::string szDDIVersionLocalized;
    std::uint64_t iAdapter = 0;
    std::string szVendorId;
    std::string szDeviceId;
    std::string szSubSysId;
    std::string szRevisionId;
    std::uint64_t dwWHQLLevel = 0;
    std::string szDeviceIdentifier;
    std::string szDriverSignDate;
    bool bNoHardware = false;
    bool bDDAccelerationEnabled = false;
    bool b3DAccelerationExists = false;
    bool b3DAccelerationEnabled = false;
    bool bAGPEnabled = false;
    bool bAGPExists = false;
    bool bAGPExistenceValid = false;
    std::string szDXVAModes;
    std::string szDDStatusLocalized;
    std::string szDDStatusEnglish;
    std::string szD3DStatusLocalized;
    std::string szD3DStatusEnglish;
    std::string szAGPStatusLocalized;
    std::string szAGPStatusEnglish;
    std::string szNotesLocalized;
    std::string szNotesEnglish;
    std::string szRegHelpText;
    std::string szTestResultDDLocalized;
    std::string szTestResultDDEnglish;
    std::string szTestResultD3D7Localized;
    std::string szTestResultD3D7English;
    std::string szTestResultD3D8Localized;
    std::string szTestResultD3D8English;
    std::string szTestResultD3D9Localized;
    std::string szTestResultD3D9English;
};

// One video capture filter. Only containers that is_capture_source admits become such a record,
// and the report prints the three signed counts through as_unsigned.
struct capture_device_properties_t {
    std::int64_t dwInputs = 0;
    std::int64_t dwOutputs = 0;
    std::int64_t dwMerit = 0;
    std::string szName;
    std::string szVersion;
    std::string szFileName;
    std::string szFileVersion;
    std::string szCatName;
};

} // namespace video

namespace sound {

// One sound playback device. Its flags are printed as bools with the stream's default format, so
// they appear as 1 or 0.
struct device_properties_t {
    std::string szDescription;
    std::string szHardwareID;
    std::string szManufacturerID;
    std::string szProductID;
    std::string szType;
    std::string szDriverName;
    std::string szDriverVersion;
    std::string szDriverAttributes;
    std::string szDriverDateEnglish;
    std::string szProvider;
    std::uint64_t dwFlags = 0;
    std::uint64_t dwMinSecondarySampleRate = 0;
    std::uint64_t dwMaxSecondarySampleRate = 0;
    std::uint64_t dwMaxHwMixingStaticBuffers = 0;
    std::uint64_t dwMaxHwMixingStreamingBuffers = 0;
    std::uint64_t dwMaxHw3DStaticBuffers = 0;
    std::uint64_t dwMaxHw3DStreamingBuffers = 0;
    std::uint64_t dwTotalHwMemBytes = 0;
    std::int64_t lNumBytes = 0;
    // This is the only number in the record that the report prints as signed. lNumBytes goes
    // through as_unsigned, and the other counts are already unsigned.
    std::int32_t lAccelerationLevel = 0;
    bool bDefaultSoundPlayback = false;
    bool bDefaultVoicePlayback = false;
    bool bVoiceManager = false;
    bool bEAX20Listener = false;
    bool bEAX20Source = false;
    bool bI3DL2Listener = false;
    bool bI3DL2Source = false;
    bool bZoomFX = false;
};

// One sound capture device, printed by the report's capture block with lNumBytes after the driver
// date.
struct capture_device_properties_t {
    std::string szDescription;
    std::string szDriverName;
    std::string szDriverVersion;
    std::string szDriverAttributes;
    std::string szDriverDateEnglish;
    std::uint64_t dwFlags = 0;
    std::uint64_t dwFormats = 0;
    std::int64_t lNumBytes = 0;
    bool bDefaultSoundRecording = false;
    bool bDefaultVoiceRecording = false;
};

} // namespace sound

namespace drive {

// One logical drive. drive::read_device fills both sizes by parsing the provider's decimal text.
// Text that cannot be parsed, or that is negative or too large, gives 0, so a 0 can also mean the
// value was missing.
struct device_properties_t {
    std::uint64_t free_space = 0; // bytes
    // Parsed from szMaxSpace in the same way that free_space is parsed from szFreeSpace.
    std::uint64_t total_space = 0;
    std::string szDriveLetter;
    std::string szFileSystem;
    std::string szModel;
};

} // namespace drive

namespace input {

// One input device. The report prints its three IDs as plain decimal numbers.
struct device_properties_t {
    std::uint64_t dwJoystickID = 0;
    std::uint64_t dwProductID = 0;
    std::uint64_t dwVendorID = 0;
    bool bAttached = false;
    std::string szInstanceName;
    std::string szFFDriverName;
};

} // namespace input

namespace system_device {

// One system device. The report prints each entry of drivers as its own line under the name and
// ID.
struct device_properties_t {
    std::string szDescription;
    std::string szDeviceID;
    std::vector<device::file_node> drivers;
};

} // namespace system_device

namespace usb {

// One node of the USB device tree.
struct device_properties_t {
    // The IDs are 32-bit here, unlike the 64-bit IDs of input records. The report prints neither
    // of them.
    std::uint32_t dwVendorID = 0;
    std::uint32_t dwProductID = 0;
    std::string szDescription;
    std::string szLocation;
    std::string szMatchingDeviceId;
    std::string szUpperFilters;
    std::string szService;
    std::string szLowerFilters;
    std::string szOEMData;
    std::string szFlags1;
    std::string szFlags2;
    // This list is filled from the device's driver files, which are kept apart from children.
    std::vector<device::file_node> drivers;
    // Holds the same type recursively. read_device leaves this empty, while read_device_tree fills
    // the whole subtree. The report prints the tree depth first.
    std::vector<device_properties_t> children;
};

} // namespace usb

} // namespace corvanta::iware
