/*
 * Writes a plain-text hardware report from the cached inventory lists and from OS, CPU and memory
 * facts read at call time. write_dxdiag_report opens the file first, refuses a call from the
 * gathering thread, and then polls for hardware_info_mutex until a deadline. It writes only once
 * gathering has finished. The whole text is built in a classic-locale string stream and written to
 * the file in one step through to_text_mode. write_report_sections fixes the section order; each
 * section is a dashed title followed by one block per record, printed by a block function for that
 * kind of device.
 */
#include "sysinfo/dxdiag_report.h"

#include "core/text_file.h"

#include "sysinfo/hardware_info_mutex.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <mutex>
#include <thread>

namespace corvanta {
namespace {

// The dash line is as long as the title in bytes. For example, "System" gets six dashes above and
// six below.
void section_title(std::ostream& out, const std::string& title)
{
    const std::string dashes(title.size(), '-');
    out << dashes << '\n' << title << '\n' << dashes << '\n';
}

// The signed sizes and counts are shown as their unsigned 64-bit pattern.
std::uint64_t as_unsigned(std::int64_t value)
{
    // Only negative values change; for example, -1 becomes 18446744073709551615, and 42 stays 42.
    return static_cast<std::uint64_t>(value);
}

void system_block(std::ostream& out, const report_system_facts& facts)
{
    // Numbers follow the stream's locale. write_dxdiag_report uses the classic locale, so large
    // memory totals appear without digit grouping.
    out << "                Operating System: " << facts.os.full_name << '\n'
        << "                    Build Number: " << facts.os.build << '\n'
        << "                           Major: " << facts.os.major << '\n'
        << "                           Minor: " << facts.os.minor << '\n'
        << "                           Patch: " << facts.os.patch << '\n'
        << "                        CPU Name: " << facts.cpu_vendor << ' ' << facts.cpu_model_name << '\n'
        << " CPU Pysical / Logical / Package: " << facts.processors.physical << " / " << facts.processors.logical
        << " / " << facts.processors.packages << '\n'
        << "                Memory Available: " << facts.memory.physical_available << '\n'
        << "                    Memory Total: " << facts.memory.physical_total << '\n'
        << "        Virtual Memory Available: " << facts.memory.virtual_available << '\n'
        << "            Virtual Memory Total: " << facts.memory.virtual_total << '\n'
        << '\n';
}

void display_block(std::ostream& out, const iware::video::device_properties_t& d)
{
    // Bools appear as 1 or 0 because the stream has no boolalpha. Only the English member of each
    // Localized/English pair is printed, and the labels are part of the report's text format.
    out << "           Card name: " << d.szDescription << '\n'
        << "        Manufacturer: " << d.szManufacturer << '\n'
        << "           Chip type: " << d.szChipType << '\n'
        << "            DAC type: " << d.szDACType << '\n'
        << "         Device Type: " << d.szDeviceName << '\n'
        << "       Key Device ID: " << d.szKeyDeviceID << '\n'
        << "      Key Device Key: " << d.szKeyDeviceKey << '\n'
        << "            Revision: " << d.szRevision << '\n'
        << "      Display Memory: " << d.szDisplayMemoryEnglish << '\n'
        << "        Display Mode: " << d.szDisplayModeEnglish << '\n'
        << "               Width: " << d.dwWidth << '\n'
        << "              Height: " << d.dwHeight << '\n'
        << "                 BPP: " << d.dwBpp << '\n'
        << "        Refresh Rate: " << d.dwRefreshRate << '\n'
        << "        Monitor Name: " << d.szMonitorName << '\n'
        << "             Max Res: " << d.szMonitorMaxRes << '\n'
        << "         Driver Name: " << d.szDriverName << '\n'
        << "      Driver Version: " << d.szDriverVersion << '\n'
        << "    Driver Attribute: " << d.szDriverAttributes << '\n'
        << "     Driver Language: " << d.szDriverLanguageEnglish << '\n'
        << "         Driver Date: " << d.szDriverDateEnglish << '\n'
        << "         Driver Size: " << as_unsigned(d.lDriverSize) << '\n'
        << "            Mini VVD: " << d.szMiniVdd << '\n'
        << "       Mini VVD Date: " << d.szMiniVddDateEnglish << '\n'
        << "       Mini VVD Size: " << as_unsigned(d.lMiniVddSize) << '\n'
        << "                 VVD: " << d.szVdd << '\n'
        << "   Can Render Window: " << d.bCanRenderWindow << '\n'
        << "         Driver Beta: " << d.bDriverBeta << '\n'
        << "        Driver Debug: " << d.bDriverDebug << '\n'
        << "       Driver Signed: " << d.bDriverSigned << '\n'
        << " Driver Signer Valid: " << d.bDriverSignedValid << '\n'
        << "            DDI Size: " << d.dwDDIVersion << '\n'
        << "         DDI Version: " << d.szDDIVersionEnglish << '\n'
        << "             Adapter: " << d.iAdapter << '\n'
        << "           Vendor ID: " << d.szVendorId << '\n'
        << "           Device ID: " << d.szDeviceId << '\n'
        << "          Sub Sys ID: " << d.szSubSysId << '\n'
        << "         Revision ID: " << d.szRevisionId << '\n'
        << "           WHL Level: " << d.dwWHQLLevel << '\n'
        << "   Device Identifier: " << d.szDeviceIdentifier << '\n'
        << "    Driver Sign Date: " << d.szDriverSignDate << '\n'
        << "         No Hardware: " << d.bNoHardware << '\n'
        << " DD Acceleration Enabled: " << d.bDDAccelerationEnabled << '\n'
        << "  D3D Acceleration Exist: " << d.b3DAccelerationExists << '\n'
        << "D3D Acceleration Enabled: " << d.b3DAccelerationEnabled << '\n'
        << "               AGP Exist: " << d.bAGPExists << '\n'
        << "             AGP Enabled: " << d.bAGPEnabled << '\n'
        << "     AGP Existence Exist: " << d.bAGPExistenceValid << '\n'
        << "              DXVA Modes: " << d.szDXVAModes << '\n'
        << "               DD Status: " << d.szDDStatusEnglish << '\n'
        << "              D3D Status: " << d.szD3DStatusEnglish << '\n'
        << "              AGP Status: " << d.szAGPStatusEnglish << '\n'
        << "           Reg Help Text: " << d.szRegHelpText << '\n'
        << "               DD Result: " << d.szTestResultDDEnglish << '\n'
        << "             D3D7 Result: " << d.szTestResultD3D7English << '\n'
        << "             D3D8 Result: " << d.szTestResultD3D8English << '\n'
        << "             D3D9 Result: " << d.szTestResultD3D9English << '\n'
        << '\n';
}

// The date and the byte size share one line, for example "Date and Size : <date>, 12345", with the
// size passed through as_unsigned.
void sound_block(std::ostream& out, const iware::sound::device_properties_t& d)
{
    // The provider tells nothing about a logo test: that line stays empty, as does "Other Files".
    out << "      Description             : " << d.szDescription << '\n'
        << "      Default Sound Playback  : " << d.bDefaultSoundPlayback << '\n'
        << "      Default Voice Playback  : " << d.bDefaultVoicePlayback << '\n'
        << "      Hardware ID             : " << d.szHardwareID << '\n'
        << "      Manufacturer ID         : " << d.szManufacturerID << '\n'
        << "      Product ID              : " << d.szProductID << '\n'
        << "      Type                    : " << d.szType << '\n'
        << "      Driver Name             : " << d.szDriverName << '\n'
        << "      Driver Version          : " << d.szDriverVersion << '\n'
        << "      Driver Attributes       : " << d.szDriverAttributes << '\n'
        << "      WHQL Logo'd             : " << '\n'
        << "      Date and Size           : " << d.szDriverDateEnglish << ", " << as_unsigned(d.lNumBytes) << '\n'
        << "      Other Files             : " << '\n'
        << "      Driver Provider         : " << d.szProvider << '\n'
        << "      HW Accel Level          : " << d.lAccelerationLevel << '\n'
        << "      Cap Flags               : " << d.dwFlags << '\n'
        << "      Min/Max Sample Rate     : " << d.dwMinSecondarySampleRate << ',' << d.dwMaxSecondarySampleRate
        << '\n'
        << "      Static/Strm HW Mix Bufs : " << d.dwMaxHwMixingStaticBuffers << ','
        << d.dwMaxHwMixingStreamingBuffers << '\n'
        << "      Static/Strm HW 3D Bufs  : " << d.dwMaxHw3DStaticBuffers << ',' << d.dwMaxHw3DStreamingBuffers
        << '\n'
        << "      HW Memory               : " << d.dwTotalHwMemBytes << '\n'
        << "      Voice Management        : " << d.bVoiceManager << '\n'
        << "      EAX(tm) 2.0 Listen/Src  : " << d.bEAX20Listener << ',' << d.bEAX20Source << '\n'
        << "      I3DL2(tm) Listen/Src    : " << d.bI3DL2Listener << ',' << d.bI3DL2Source << '\n'
        << "      Sensaura(tm) ZoomFX(tm) : " << d.bZoomFX << '\n'
        << '\n';
}

void sound_capture_block(std::ostream& out, const iware::sound::capture_device_properties_t& d)
{
    // The same layout as the playback block, with the default-device flags printed as 1 or 0.
    out << "      Description             : " << d.szDescription << '\n'
        << "      Default Sound Capture   : " << d.bDefaultSoundRecording << '\n'
        << "      Default Voice Capture   : " << d.bDefaultVoiceRecording << '\n'
        << "      Driver Name             : " << d.szDriverName << '\n'
        << "      Driver Version          : " << d.szDriverVersion << '\n'
        << "      Driver Attributes       : " << d.szDriverAttributes << '\n'
        << "      Date and Size           : " << d.szDriverDateEnglish << ", " << as_unsigned(d.lNumBytes) << '\n'
        << "      Cap Flags               : " << d.dwFlags << '\n'
        << "      Format Flags            : " << d.dwFormats << '\n'
        << '\n';
}

void capture_block(std::ostream& out, const iware::video::capture_device_properties_t& d)
{
    // The three signed counts go through as_unsigned, so a negative count prints as a large
    // unsigned number.
    out << "           Name: " << d.szName << '\n'
        << "        Version: " << d.szVersion << '\n'
        << "      File Name: " << d.szFileName << '\n'
        << "   File Version: " << d.szFileVersion << '\n'
        << "       Category: " << d.szCatName << '\n'
        << "       DW Input: " << as_unsigned(d.dwInputs) << '\n'
        << "      DW Output: " << as_unsigned(d.dwOutputs) << '\n'
        << "       DW Merit: " << as_unsigned(d.dwMerit) << '\n'
        << '\n';
}

void input_block(std::ostream& out, const iware::input::device_properties_t& d)
{
    // The IDs print in decimal, since the stream is never switched to hex.
    out << "           Name: " << d.szInstanceName << '\n'
        << "      FF Driver: " << d.szFFDriverName << '\n'
        << "       Attached: " << d.bAttached << '\n'
        << "      Vendor ID: " << d.dwVendorID << '\n'
        << "     Product ID: " << d.dwProductID << '\n'
        << "  Controller ID: " << d.dwJoystickID << '\n'
        << '\n';
}

void drive_block(std::ostream& out, const iware::drive::device_properties_t& d)
{
    // The sizes are the bytes parsed by drive::read_device; 0 may also mean the provider's text
    // could not be read.
    out << "       Drive: " << d.szDriveLetter << '\n'
        << " File System: " << d.szFileSystem << '\n'
        << "       Model: " << d.szModel << '\n'
        << "  Free Space: " << d.free_space << '\n'
        << " Total Space: " << d.total_space << '\n'
        << '\n';
}

void driver_lines(std::ostream& out, const std::vector<iware::device::file_node>& files)
{
    // Prints one line per file with single spaces between fields, so an empty field shows as two
    // adjacent spaces. An empty list prints nothing.
    for (const auto& f : files) {
        out << "        Driver : " << f.szPath << ' ' << f.szVersion << ' ' << f.szLanguageEnglish << ' '
            << f.szDatestampEnglish << ' ' << as_unsigned(f.lNumBytes) << " bytes" << '\n';
    }
}

void system_device_block(std::ostream& out, const iware::system_device::device_properties_t& d)
{
    // Drivers are listed directly below the ID, and a blank line closes the device.
    out << "           Name: " << d.szDescription << '\n' << "      Device ID: " << d.szDeviceID << '\n';
    driver_lines(out, d.drivers);
    out << '\n';
}

// Depth first, a parent before its children.
void usb_device_lines(std::ostream& out, const iware::usb::device_properties_t& d)
{
    // No indentation marks the depth, so a child looks like its parent. Each node's blank line
    // comes after its drivers and before its children. The recursion is as deep as the tree.
    out << "      Device Name             : " << d.szDescription << '\n'
        << "      Matching Device ID      : " << d.szMatchingDeviceId << '\n';
    driver_lines(out, d.drivers);
    out << '\n';
    for (const auto& child : d.children) {
        usb_device_lines(out, child);
    }
}

void usb_root_block(std::ostream& out, const iware::usb::device_properties_t& root)
{
    // The extra newline means a whole root subtree ends with two blank lines, which separates one
    // tree from the next.
    usb_device_lines(out, root);
    out << '\n';
}

template <class Record, class Block>
void section(std::ostream& out, const std::string& title, const std::vector<Record>& records, Block block)
{
    // The title is printed even when records is empty, so every section heading always appears.
    section_title(out, title);
    for (const auto& record : records) {
        block(out, record);
    }
}

// Polled, so that every other holder keeps its plain lock of a plain mutex (a timed mutex's steady-clock
// wait also escapes the thread checker); a millisecond's delay is nothing against the crash path's budget.
bool lock_until(std::mutex& mutex, std::chrono::steady_clock::time_point wait_until)
{
    // A deadline already in the past still gets one try_lock. On true, the caller holds the mutex
    // and must release it; write_dxdiag_report does this by adopting it into a lock_guard.
    while (!mutex.try_lock()) {
        if (std::chrono::steady_clock::now() >= wait_until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

report_system_facts read_report_system_facts()
{
    // These facts are read fresh on each call rather than taken from the inventory cache.
    return {iware::read_os_info(), iware::read_cpu_vendor(), iware::read_cpu_model_name(), iware::count_processors(),
            iware::read_memory_status()};
}

void write_report_sections(std::ostream& out, const report_system_facts& facts, const hardware_info_lists& lists)
{
    // The section order and titles form the report's layout: System first, then the device lists,
    // with USB last.
    section_title(out, "System");
    system_block(out, facts);
    section(out, "Display Devices", lists.display_devices, display_block);
    section(out, "Sound Devices", lists.sound_devices, sound_block);
    section(out, "Sound Capture Devices", lists.sound_capture_devices, sound_capture_block);
    section(out, "Display Capture Devices", lists.capture_devices, capture_block);
    section(out, "DirectInput Devices", lists.input_devices, input_block);
    section(out, "Disk & DVD/CD-ROM Drives", lists.drives, drive_block);
    // The system devices repeat the input section's title: tools that read these reports expect it.
    section(out, "DirectInput Devices", lists.system_devices, system_device_block);
    section(out, "USB Devices", lists.usb_devices, usb_root_block);
}

error::code write_dxdiag_report(const std::filesystem::path& file, std::chrono::steady_clock::time_point wait_until)
{
    // Opened first, so that an empty file shows that a report was asked for even when none follows.
    std::ofstream out(file);
    // The gathering thread may already hold hardware_info_mutex, and try_lock by a std::mutex's
    // owner is undefined. A refusal here, like every later refusal, leaves the empty file behind.
    if (!out.is_open() || gathering_on_this_thread()) {
        return error::code::dxdiag_report_not_written;
    }
    if (!lock_until(hardware_info_mutex, wait_until)) {
        return error::code::dxdiag_report_not_written;
    }
    // Takes over the lock gained by lock_until, so that every return below unlocks it.
    std::lock_guard lock(hardware_info_mutex, std::adopt_lock);
    // Before gathering finishes, the cached lists are incomplete, so no partial report is written.
    if (!hardware_info_gathered()) {
        return error::code::dxdiag_report_not_written;
    }
    std::ostringstream text;
    // The classic locale keeps number formatting the same whatever the process's global locale is.
    text.imbue(std::locale::classic());
    write_report_sections(text, read_report_system_facts(), hardware_info_cache());
    // Everything is built in memory first, so an exception while building the sections leaves the
    // file empty rather than half-written.
    out << to_text_mode(text.str());
    out.flush();
    return error::code::ok;
}

} // namespace corvanta
