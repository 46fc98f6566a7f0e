// The Linux device inventory, read once per start of the provider.
#include "platform/dxdiag_provider.h"

#include "platform/posix/dxdiag_machine_parts.h"
#include "platform/posix/dxdiag_machine_tree.h"
#include "platform/posix/sysfs_files.h"

#include <exception>

namespace corvanta::platform {

dxdiag_node read_machine_tree(const std::filesystem::path& root)
{
    using namespace machine_tree;
    machine host{root, {}};
    host.kernel_release = sysfs::first_line(host.at("/proc/sys/kernel/osrelease"));

    dxdiag_node tree;
    // Each list is filled before its sibling is added: add_child's reference lasts only until then.
    add_display_devices(tree.add_child(L"DxDiag_DisplayDevices"), host);
    add_capture_filters(tree.add_child(L"DxDiag_DirectShowFilters"), host);
    {
        auto& direct_sound = tree.add_child(L"DxDiag_DirectSound");
        dxdiag_node playback;
        playback.name = L"DxDiag_SoundDevices";
        dxdiag_node capture;
        capture.name = L"DxDiag_SoundCaptureDevices";
        add_sound_devices(playback, capture, host);
        direct_sound.children = {std::move(playback), std::move(capture)};
    }
    add_logical_disks(tree.add_child(L"DxDiag_LogicalDisks"), host);
    {
        auto& direct_input = tree.add_child(L"DxDiag_DirectInput");
        add_input_devices(direct_input.add_child(L"DxDiag_DirectInputDevices"), host);
        add_usb_roots(direct_input.add_child(L"DxDiag_DirectInputUSBRoot"), host);
    }
    add_system_devices(tree.add_child(L"DxDiag_SystemDevices"), host);
    return tree;
}

std::unique_ptr<dxdiag_container> open_dxdiag_root()
{
    // A machine whose files cannot be read as expected is a provider that failed to start.
    try {
        return make_memory_root(read_machine_tree("/"));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace corvanta::platform
