// Sound playback and capture devices of the device inventory.
#include "sysinfo/device_builders.h"

#include "sysinfo/hardware_log.h"
#include "sysinfo/record_reader.h"

namespace corvanta::iware::sound {

// A null container yields a default-constructed record with no log block.
device_properties_t read_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    device_properties_t record;
    if (!source) {
        return record;
    }
    // Each field is read and then logged at once, in this order; moving a call moves its line in
    // the log.
    record_reader r(info, source);
    // Text properties are copied into the record as UTF-8 strings and logged through the line's
    // %s.
    r.text(record.szDescription, L"szDescription", "Device Description         : %s");
    r.text(record.szHardwareID, L"szHardwareID", "Device Hardware ID         : %s");
    r.text(record.szManufacturerID, L"szManufacturerID", "Device Manufacturer ID     : %s");
    r.text(record.szProductID, L"szProductID", "Device Product ID          : %s");
    r.text(record.szType, L"szType", "Device Type                : %s");
    r.text(record.szDriverName, L"szDriverName", "Driver Name                : %s");
    r.text(record.szDriverVersion, L"szDriverVersion", "Driver Version             : %s");
    r.text(record.szDriverAttributes, L"szDriverAttributes", "Driver Attribute           : %s");
    r.text(record.szDriverDateEnglish, L"szDriverDateEnglish", "Driver Date                : %s");
    r.text(record.szProvider, L"szProvider", "Driver Provider            : %s");
    // The number overload is picked by the record field's type; the log label is written as it
    // stands, whatever the field holds.
    r.unsigned_number(record.dwFlags, L"dwFlags", "Capture Flags              : %d");
    r.unsigned_number(record.dwMinSecondarySampleRate, L"dwMinSecondarySampleRate", "Minimum Sample Rate        : %d");
    r.unsigned_number(record.dwMaxSecondarySampleRate, L"dwMaxSecondarySampleRate", "Maximum Sample Rate        : %d");
    // The hardware mixing and 3D limits are read as unsigned numbers, static and streaming buffers
    // separately.
    r.unsigned_number(record.dwMaxHwMixingStaticBuffers,
        L"dwMaxHwMixingStaticBuffers", "Static HW Mix Buffers      : %d");
    r.unsigned_number(record.dwMaxHwMixingStreamingBuffers,
        L"dwMaxHwMixingStreamingBuffers", "Streaming HW Mix Buffers   : %d");
    r.unsigned_number(record.dwMaxHw3DStaticBuffers, L"dwMaxHw3DStaticBuffers", "Static HW 3D Buffers       : %d");
    r.unsigned_number(record.dwMaxHw3DStreamingBuffers,
        L"dwMaxHw3DStreamingBuffers", "Streaming HW 3D Buffers    : %d");
    r.unsigned_number(record.dwTotalHwMemBytes, L"dwTotalHwMemBytes", "Hardware Memory            : %d");
    // If the field is 64-bit the value is sign-extended and logged as its unsigned pattern, so -1
    // shows as 18446744073709551615; a 32-bit field logs -1 as -1.
    r.signed_number(record.lNumBytes, L"lNumBytes", "Hardware Size              : %d");
    r.signed_number(record.lAccelerationLevel, L"lAccelerationLevel", "Acceleration Level         : %d");
    // yes_no and on_off read the same kind of boolean and differ only in the words logged:
    // "Yes"/"No" here, "On"/"Off" below.
    r.yes_no(record.bDefaultSoundPlayback, L"bDefaultSoundPlayback", "Use Default Sound Playback : %s");
    r.yes_no(record.bDefaultVoicePlayback, L"bDefaultVoicePlayback", "Use Default Voice Playback : %s");
    // The effect-support flags are logged as On or Off.
    r.on_off(record.bVoiceManager, L"bVoiceManager", "Voice Manager              : %s");
    r.on_off(record.bEAX20Listener, L"bEAX20Listener", "EAX 2.0 Listener           : %s");
    r.on_off(record.bEAX20Source, L"bEAX20Source", "EAX 2.0 Source             : %s");
    r.on_off(record.bI3DL2Listener, L"bI3DL2Listener", "I3DL2 Listener             : %s");
    r.on_off(record.bI3DL2Source, L"bI3DL2Source", "I3DL2 Source               : %s");
    r.on_off(record.bZoomFX, L"bZoomFX", "Sensaura ZoomFX            : %s");
    return record;
}

// The capture record is read the same way, with its own smaller set of fields and log lines.
capture_device_properties_t read_capture_device(windxdiag::DxDiagInfo& info, windxdiag::container* source)
{
    capture_device_properties_t record;
    // A null container yields a default capture record with nothing logged.
    if (!source) {
        return record;
    }
    record_reader r(info, source);
    r.text(record.szDescription, L"szDescription", "Device Description         : %s");
    r.text(record.szDriverName, L"szDriverName", "Driver Name                : %s");
    r.text(record.szDriverVersion, L"szDriverVersion", "Driver Version             : %s");
    r.text(record.szDriverAttributes, L"szDriverAttributes", "Driver Attribute           : %s");
    r.text(record.szDriverDateEnglish, L"szDriverDateEnglish", "Driver Date                : %s");
    // Flags and formats are unsigned numbers logged in decimal, not as bit masks.
    r.unsigned_number(record.dwFlags, L"dwFlags", "Capture Flags              : %d");
    r.unsigned_number(record.dwFormats, L"dwFormats", "Format  Flags              : %d");
    r.signed_number(record.lNumBytes, L"lNumBytes", "Hardware Size              : %d");
    // The default-recording flags are logged as Yes or No.
    r.yes_no(record.bDefaultSoundRecording, L"bDefaultSoundRecording", "Use Default Sound Capture  : %s");
    r.yes_no(record.bDefaultVoiceRecording, L"bDefaultVoiceRecording", "Use Default Voice Capture  : %s");
    return record;
}

// Each container under this playback path becomes a record through read_device; the start and end
// lines bracket the enumeration.
std::vector<device_properties_t> gather_devices()
{
    log::write("Gathering sound properties start");
    auto devices = windxdiag::enumerate_devices<device_properties_t>(
        windxdiag::DxDiagInfo::instance(), L"DxDiag_DirectSound.DxDiag_SoundDevices", nullptr, read_device);
    log::write("Gathering sound properties end");
    return devices;
}

std::vector<capture_device_properties_t> gather_capture_devices()
{
    log::write("Gathering sound capture properties start");
    // Capture devices come from a separate container path and go through read_capture_device.
    auto devices = windxdiag::enumerate_devices<capture_device_properties_t>(
        windxdiag::DxDiagInfo::instance(), L"DxDiag_DirectSound.DxDiag_SoundCaptureDevices", nullptr,
        read_capture_device);
    log::write("Gathering sound capture properties end");
    return devices;
}

} // namespace corvanta::iware::sound
