// The Linux device inventory: the containers and property names of the Windows provider, filled from
// the machine's /sys and /proc files under `root` ("/" for this machine).
//
// Children of each list are named "0", "1", ... in the order below; a device whose driver is known also
// has a child "Drivers" with one driver file. Properties that have no Linux meaning are left out, so the
// inventory's readers give their defaults for them (empty text, 0, false).
//
//   DxDiag_DisplayDevices           one per /sys/class/drm/cardN: szDeviceName "/dev/dri/cardN",
//                                   szDescription and szDriverName the kernel driver, szDriverVersion,
//                                   iAdapter N, szVendorId/szDeviceId/szSubSysId/szRevisionId as
//                                   "0x1AF4", szKeyDeviceID the PCI hardware id; from the first connected
//                                   connector: szMonitorName (its EDID name, else the connector's name),
//                                   dwWidth/dwHeight and szDisplayModeEnglish ("1920 x 1080") of its
//                                   preferred mode, szMonitorMaxRes ("3840,2160") of its largest mode;
//                                   szDisplayMemoryEnglish ("8192 MB") where the driver reports it
//   DxDiag_DirectShowFilters        one per main /sys/class/video4linux/videoN node: szName, szFileName
//                                   "/dev/videoN", szCatName "Video Capture Sources"
//   DxDiag_DirectSound
//     DxDiag_SoundDevices           one per ALSA card with a playback stream (/proc/asound): szDescription
//                                   the card's name, szDriverName its driver, szType "ALSA",
//                                   bDefaultSoundPlayback/bDefaultVoicePlayback for card 0
//     DxDiag_SoundCaptureDevices    the same for cards with a capture stream, bDefaultSoundRecording and
//                                   bDefaultVoiceRecording for card 0
//   DxDiag_LogicalDisks             one per mounted block device (/proc/mounts): szDriveLetter the mount
//                                   point, szFileSystem, szModel of the disk, szFreeSpace (available to
//                                   the user) and szMaxSpace in bytes as decimal text
//   DxDiag_DirectInput
//     DxDiag_DirectInputDevices     one per /proc/bus/input/devices entry: szInstanceName, dwVendorID,
//                                   dwProductID, bAttached true, dwJoystickID N of a "jsN" handler
//     DxDiag_DirectInputUSBRoot     one per USB root hub, each device's children below it
//                                   (/sys/bus/usb/devices): dwVendorID, dwProductID, szDescription,
//                                   szLocation (the bus path "1-1.2"), szMatchingDeviceId
//                                   "USB\VID_046D&PID_C52B", szService the driver
//   DxDiag_SystemDevices            one per PCI function (/sys/bus/pci/devices): szDescription its PCI
//                                   class name, szDeviceID "PCI\VEN_..&DEV_..&SUBSYS_..&REV_..\<address>"
//
//   Driver files ("Drivers" children): szName the driver, szPath its /sys/bus/<bus>/drivers folder,
//   bExists true, szVersion the module's version or else the kernel release, lNumBytes the loaded
//   module's size (0 for a driver built into the kernel).
#pragma once

#include "platform/posix/dxdiag_memory_tree.h"

#include <filesystem>

namespace corvanta::platform {

dxdiag_node read_machine_tree(const std::filesystem::path& root);

} // namespace corvanta::platform
