// The device inventory, gathered once per process on a thread of its own into a process-lifetime
// cache. hardware_info_mutex guards the cache and is held for the whole gathering.
#pragma once

#include "sysinfo/device_records.h"

#include <vector>

namespace corvanta {

struct hardware_info_lists {
    std::vector<iware::video::device_properties_t> display_devices;
    std::vector<iware::video::capture_device_properties_t> capture_devices;
    std::vector<iware::sound::device_properties_t> sound_devices;
    std::vector<iware::sound::capture_device_properties_t> sound_capture_devices;
    std::vector<iware::drive::device_properties_t> drives;
    std::vector<iware::input::device_properties_t> input_devices;
    std::vector<iware::system_device::device_properties_t> system_devices;
    std::vector<iware::usb::device_properties_t> usb_devices; // the roots of the USB tree
};

// The process-wide cache. Read it under hardware_info_mutex, and only once hardware_info_gathered().
hardware_info_lists& hardware_info_cache();

// True once the one gathering of the process has ended.
bool hardware_info_gathered();

// True on the thread that runs gather_hardware_info, while it runs (and holds hardware_info_mutex): a
// crash reported from inside the gathering must not wait for it.
bool gathering_on_this_thread();

// Starts the gathering thread unless a gathering was already requested in this process. A thread that
// cannot be created raises std::system_error, and no later call tries again.
void start_hardware_info_gathering();

// Joins the gathering thread whatever the settings are now, waiting for a gathering in progress; nothing
// when none was started or it was joined already.
void stop_hardware_info_gathering();

// Fills the cache (the lists stay empty while enable_sdk is off) and marks the gathering done.
void gather_hardware_info();

} // namespace corvanta
