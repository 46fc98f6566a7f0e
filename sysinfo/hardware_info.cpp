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

// One atomic for both flags: with two, a start between the end's two stores could find neither set and
// replace a thread object that is still joinable, which ends the process.
enum class gathering_phase { idle, gathering, gathered };

struct gathering_state {
    std::atomic<gathering_phase> phase{gathering_phase::idle};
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

thread_local bool gathering_here = false;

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
    return state().phase.load() == gathering_phase::gathered;
}

bool gathering_on_this_thread()
{
    return gathering_here;
}

void start_hardware_info_gathering()
{
    auto& current = state();
    // Only the one caller that leaves the idle phase starts a thread, once per process.
    auto expected = gathering_phase::idle;
    if (!current.phase.compare_exchange_strong(expected, gathering_phase::gathering)) {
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
    gathering_here = true;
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
    gathering_here = false;
    current.phase.store(gathering_phase::gathered);
}

} // namespace corvanta
