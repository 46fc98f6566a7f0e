// A provider tree shaped like a Windows machine's, with one or two devices of every kind.
#pragma once

#include "tests/sysinfo/fake_dxdiag.h"

namespace corvanta::testing_support {

// Builds a new tree on each call and returns it by value, so each provider made from it starts
// from the same nine devices the gathering tests count: one display, one webcam filter, one sound
// device, one sound capture device, two disks, one input device, one USB root and one system
// device.
inline fake_node fake_inventory()
{
    fake_node root;
    root.add(L"DxDiag_DisplayDevices").add(L"0").set(L"szDescription", std::wstring(L"Render Card 9000"));
    {
        auto& filters = root.add(L"DxDiag_DirectShowFilters");
        // Only the webcam filter is filed under video capture sources, and the gathering tests
        // expect the audio renderer to stay out of the capture list.
        filters.add(L"0").set(L"szName", std::wstring(L"Audio Renderer")).set(L"szCatName", std::wstring(L"Audio"));
        filters.add(L"1")
            .set(L"szName", std::wstring(L"Example Webcam"))
            .set(L"szCatName", std::wstring(L"Video Capture Sources"));
    }
    {
        auto& sound = root.add(L"DxDiag_DirectSound");
        sound.add(L"DxDiag_SoundDevices").add(L"0").set(L"szDescription", std::wstring(L"Speakers"));
        sound.add(L"DxDiag_SoundCaptureDevices").add(L"0").set(L"szDescription", std::wstring(L"Microphone"));
    }
    {
        auto& disks = root.add(L"DxDiag_LogicalDisks");
        disks.add(L"0").set(L"szDriveLetter", std::wstring(L"C:")).set(L"szMaxSpace", std::wstring(L"1000"));
        // D: has no szMaxSpace, while C:'s "1000" is the figure the cache and report tests look
        // for.
        disks.add(L"1").set(L"szDriveLetter", std::wstring(L"D:"));
    }
    {
        auto& input = root.add(L"DxDiag_DirectInput");
        input.add(L"DxDiag_DirectInputDevices").add(L"0").set(L"szInstanceName", std::wstring(L"Keyboard"));
        auto& hub = input.add(L"DxDiag_DirectInputUSBRoot").add(L"0");
        hub.set(L"szDescription", std::wstring(L"USB Root Hub"));
        hub.add(L"Drivers").add(L"0").set(L"szPath", std::wstring(L"usbhub3.sys"));
        // The hub carries both a Drivers container and a numbered child, and the gathering test
        // expects just one child device under it.
        hub.add(L"0").set(L"szDescription", std::wstring(L"USB Input Device"));
    }
    {
        auto& system = root.add(L"DxDiag_SystemDevices").add(L"0");
        system.set(L"szDescription", std::wstring(L"PCI bridge"));
        system.add(L"Drivers").add(L"0").set(L"szPath", std::wstring(L"pci.sys"));
    }
    return root;
}

} // namespace corvanta::testing_support
