// A gathered inventory and system facts with a value in nearly every field, for the report's exact bytes.
#pragma once

#include "sysinfo/dxdiag_report.h"

namespace corvanta::testing_support {

inline report_system_facts sample_system_facts()
{
    report_system_facts facts;
    // Read by the os_version_text rule in the tests, the last two numbers give 10.0.0 build 19045,
    // since a nonzero build is appended.
    facts.os = {"Windows NT", "Windows 10", 10, 0, 0, 19045};
    facts.cpu_vendor = "GenuineIntel";
    facts.cpu_model_name = "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz";
    facts.processors = {16, 8, 1}; // logical, physical, packages
    // Each value exceeds 2^32 (4294967296), and the last is the third plus 4096, so a report that
    // narrows or rounds these numbers prints different digits.
    facts.memory = {21474836480, 34359738368, 140737488355328, 140737488355328 + 4096};
    return facts;
}

inline iware::video::device_properties_t sample_display()
{
    iware::video::device_properties_t d;
    // The doubled backslashes are C++ escapes, so the stored device name is \\.\DISPLAY1.
    d.szDeviceName = "\\\\.\\DISPLAY1";
    d.szDescription = "Render Card 9000";
    d.szKeyDeviceID = "Enum\\PCI\\VEN_10DE&DEV_2206";
    d.szManufacturer = "Example Graphics";
    d.szChipType = "RC9000";
    d.szDACType = "Integrated RAMDAC";
    // Each localized and English pair differs (Mo against MB, bits against bit, and Anglais
    // against English below), so the report's bytes show which of the two it took.
    d.szDisplayMemoryLocalized = "8192 Mo";
    d.szDisplayMemoryEnglish = "8192 MB";
    d.szDisplayModeLocalized = "2560 x 1440 (32 bits) (144 Hz)";
    d.szDisplayModeEnglish = "2560 x 1440 (32 bit) (144Hz)";
    d.dwWidth = 2560;
    d.dwHeight = 1440;
    d.dwBpp = 32;
    d.dwRefreshRate = 144;
    d.szMonitorName = "Generic PnP Monitor";
    d.szMonitorMaxRes = "2560,1440";
    d.szDriverName = "rc9000.dll";
    d.szDriverVersion = "31.0.15.3623";
    d.szDriverAttributes = "Final Retail";
    d.szDriverLanguageEnglish = "English";
    d.szDriverLanguageLocalized = "Anglais";
    d.szDriverDateEnglish = "6/14/2023 5:00:00 PM";
    d.szDriverDateLocalized = "14/06/2023 17:00:00";
    d.lDriverSize = 1048576;
    d.szMiniVdd = "rc9000.sys";
    d.szMiniVddDateEnglish = "6/14/2023";
    // This size is negative while lDriverSize above is positive, so both signs of a size field
    // reach the report.
    d.lMiniVddSize = -1;
    d.bCanRenderWindow = true;
    d.bDriverSigned = true;
    d.bDriverSignedValid = true;
    d.dwDDIVersion = 12;
    d.szDDIVersionEnglish = "12";
    d.szVendorId = "0x10DE";
    d.szDeviceId = "0x2206";
    d.szSubSysId = "0x38801462";
    d.szRevisionId = "0x00A1";
    d.dwWHQLLevel = 1;
    d.szDeviceIdentifier = "{D7B71E3E-6546-11CF-0D6B-A4233BC2D735}";
    d.szDriverSignDate = "6/14/2023";
    d.bDDAccelerationEnabled = true;
    d.b3DAccelerationExists = true;
    d.b3DAccelerationEnabled = true;
    d.bAGPExists = true;
    d.bAGPExistenceValid = true;
    d.szDXVAModes = "ModeMPEG2_A";
    d.szDDStatusEnglish = "Not Available";
    d.szD3DStatusEnglish = "Not Available";
    d.szAGPStatusEnglish = "Enabled";
    d.szNotesEnglish = "No problems found.";
    d.szTestResultDDEnglish = "Not run";
    d.szTestResultD3D7English = "Not run";
    d.szTestResultD3D8English = "Not run";
    d.szTestResultD3D9English = "Not run";
    return d;
}

// The four hardware buffer counts are distinct (1 to 4) and the acceleration level is negative, so
// any two of them swapped in the output would change its bytes.
inline iware::sound::device_properties_t sample_sound()
{
    iware::sound::device_properties_t d;
    d.szDescription = "Speakers (Example Audio)";
    d.szHardwareID = "HDAUDIO\\FUNC_01";
    d.szManufacturerID = "1";
    d.szProductID = "100";
    d.szType = "WDM";
    d.szDriverName = "exaudio.sys";
    d.szDriverVersion = "6.0.9235.1";
    d.szDriverAttributes = "Final Retail";
    d.szDriverDateEnglish = "9/20/2021";
    d.szProvider = "Example Audio";
    d.dwFlags = 3871;
    d.dwMinSecondarySampleRate = 100;
    d.dwMaxSecondarySampleRate = 200000;
    d.dwMaxHwMixingStaticBuffers = 1;
    d.dwMaxHwMixingStreamingBuffers = 2;
    d.dwMaxHw3DStaticBuffers = 3;
    d.dwMaxHw3DStreamingBuffers = 4;
    d.lNumBytes = 6041192;
    d.lAccelerationLevel = -1;
    d.bDefaultSoundPlayback = true;
    d.bDefaultVoicePlayback = true;
    d.bEAX20Listener = true;
    d.bI3DL2Source = true;
    return d;
}

// Builds a driver file entry marked as existing, with fixed English and localized language names;
// the caller gives the path, version, date and byte size.
inline iware::device::file_node sample_driver(std::string path, std::string version, std::string date,
                                              std::int64_t bytes)
{
    iware::device::file_node f;
    // The name is the text after the last backslash: C:\Windows\system32\DRIVERS\pci.sys gives
    // pci.sys. With no backslash, rfind returns npos, npos + 1 wraps to 0, and the whole path
    // becomes the name.
    f.szName = path.substr(path.rfind('\\') + 1);
    // The name is cut before path is moved from; swapping these two lines would read a moved-from
    // string.
    f.szPath = std::move(path);
    f.szVersion = std::move(version);
    f.szLanguageEnglish = "English";
    f.szLanguageLocalized = "Anglais";
    f.szDatestampEnglish = std::move(date);
    f.lNumBytes = bytes;
    f.bExists = true;
    return f;
}

// Gives a USB node with only a description, a matching id and one fixed location; the caller fills
// drivers and children.
inline iware::usb::device_properties_t sample_usb(std::string description, std::string matching_id)
{
    iware::usb::device_properties_t d;
    d.szDescription = std::move(description);
    d.szMatchingDeviceId = std::move(matching_id);
    d.szLocation = "Port_#0001.Hub_#0001";
    return d;
}

inline hardware_info_lists sample_inventory()
{
    hardware_info_lists lists;
    lists.display_devices = {sample_display()};
    lists.sound_devices = {sample_sound()};

    iware::sound::capture_device_properties_t microphone;
    microphone.szDescription = "Microphone (Example Audio)";
    microphone.szDriverName = "exaudio.sys";
    microphone.szDriverVersion = "6.0.9235.1";
    microphone.szDriverAttributes = "Final Retail";
    microphone.szDriverDateEnglish = "9/20/2021";
    // The value is 2^32 - 1, so all 32 low bits are set.
    microphone.dwFormats = 4294967295;
    microphone.lNumBytes = 6041192;
    microphone.bDefaultSoundRecording = true;
    lists.sound_capture_devices = {microphone};

    iware::video::capture_device_properties_t webcam;
    webcam.dwOutputs = 1;
    webcam.dwMerit = -2;
    webcam.szName = "Example Webcam";
    webcam.szVersion = "8.00";
    webcam.szFileName = "ksproxy.ax";
    webcam.szFileVersion = "10.0.19041.1";
    webcam.szCatName = "Video Capture Sources";
    lists.capture_devices = {webcam};

    iware::input::device_properties_t gamepad;
    gamepad.dwJoystickID = 1;
    gamepad.dwProductID = 736;
    gamepad.dwVendorID = 1118;
    gamepad.bAttached = true;
    gamepad.szInstanceName = "Example Gamepad";
    lists.input_devices = {gamepad};

    // The values fill the members in their declared order, so reordering those members would move
    // these values into other fields.
    iware::drive::device_properties_t system_drive{512110190592, 1000202039296, "C:", "NTFS", "Example SSD 1TB"};
    // Everything but the letter is left at its default, so the report gets a drive with empty
    // fields next to a full one.
    iware::drive::device_properties_t empty_drive;
    empty_drive.szDriveLetter = "D:";
    lists.drives = {system_drive, empty_drive};

    iware::system_device::device_properties_t bridge;
    bridge.szDescription = "PCI standard host CPU bridge";
    bridge.szDeviceID = "PCI\\VEN_8086&DEV_3E30&SUBSYS_86941043&REV_0D\\3&11583659&0&00";
    // The second entry is a default file_node, so this device lists a filled driver followed by a
    // blank one.
    bridge.drivers = {sample_driver("C:\\Windows\\system32\\DRIVERS\\pci.sys", "10.0.19041.3636",
                                    "11/10/2023 7:00:00 AM", 475136),
                      iware::device::file_node{}};
    // This device has only a description, with no id and no drivers.
    iware::system_device::device_properties_t unknown;
    unknown.szDescription = "Unknown bridge";
    lists.system_devices = {bridge, unknown};

    // The USB tree below is three levels deep: the USB 3.0 root hub holds the composite device,
    // which holds this input device, and also a generic hub with no children. A second root hub
    // stands alone at the top.
    auto input_device = sample_usb("USB Input Device", "USB\\Class_03");
    input_device.drivers = {sample_driver("C:\\Windows\\System32\\drivers\\hidusb.sys", "10.0.19041.1",
                                          "12/7/2019 10:07:00 AM", 40960)};
    auto composite = sample_usb("USB Composite Device", "USB\\COMPOSITE");
    composite.children = {input_device};
    auto root_hub = sample_usb("USB Root Hub (USB 3.0)", "USB\\ROOT_HUB30");
    root_hub.drivers = {sample_driver("C:\\Windows\\System32\\drivers\\usbhub3.sys", "10.0.19041.3636",
                                      "11/10/2023 7:00:00 AM", 651264)};
    root_hub.children = {composite, sample_usb("Generic USB Hub", "USB\\USB20_HUB")};
    lists.usb_devices = {root_hub, sample_usb("USB Root Hub", "USB\\ROOT_HUB")};
    return lists;
}

} // namespace corvanta::testing_support
