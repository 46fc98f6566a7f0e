#include "sysinfo/hardware_info.h"

#include "core/config.h"
#include "sysinfo/device_builders.h"
#include "sysinfo/hardware_info_mutex.h"
#include "sysinfo/hardware_log.h"
#include "sysinfo/iware.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace corvanta {
namespace {

struct gathering_state {
    std::atomic<bool> gathering{false};
    std::atomic<bool> gathered{false};
    std::thread thread;
    hardware_info_lists cache;
};

gathering_state& state()
{
    // Never destroyed: a game may leave without shutdown_module while the thread still runs, and a
    // joinable thread object destroyed at exit would end the process.
    static gathering_state& instance = *std::make_unique<gathering_state>().release();
    return instance;
}

// One list that cannot be read must not cost the others, nor end the process from the gathering thread.
template <class List, class Gatherer>
void gather_into(List& list, Gatherer gather)
{
    try {
        list = gather();
    } catch (const std::exception& failure) {
        list.clear();
        iware::log::write("gather_hardware_info: a device list could not be read: %s", failure.what());
    } catch (...) {
        list.clear();
        iware::log::write("gather_hardware_info: a device list could not be read");
    }
}

void hardware_info_thread_main()
{
    gather_hardware_info();
}

} // namespace

hardware_info_lists& hardware_info_cache()
{
    return state().cache;
}

bool hardware_info_gathered()
{
    return state().gathered.load();
}

void start_hardware_info_gathering()
{
    auto& current = state();
    if (current.gathered.load() || current.gathering.load()) {
        return;
    }
    // Two callers racing here: only the one that turns the flag on starts a thread.
    if (current.gathering.exchange(true)) {
        return;
    }
    current.thread = std::thread(hardware_info_thread_main);
}

void stop_hardware_info_gathering()
{
    auto& current = state();
    if (!current.thread.joinable()) {
        return;
    }
    current.thread.join();
    iware::shutdown_hook();
}

void gather_hardware_info()
{
    std::lock_guard lock(hardware_info_mutex);
    auto& current = state();
    if (config::get(config::enable_sdk)) {
        auto& cache = current.cache;
        gather_into(cache.display_devices, iware::video::gather_devices);
        gather_into(cache.capture_devices, iware::video::gather_capture_devices);
        gather_into(cache.sound_devices, iware::sound::gather_devices);
        gather_into(cache.sound_capture_devices, iware::sound::gather_capture_devices);
        gather_into(cache.drives, iware::drive::gather_devices);
        gather_into(cache.input_devices, iware::input::gather_devices);
        gather_into(cache.system_devices, iware::system_device::gather_devices);
        gather_into(cache.usb_devices, iware::usb::gather_devices);
    }
    current.gathering.exchange(false);
    current.gathered.exchange(true);
}

} // namespace corvanta
