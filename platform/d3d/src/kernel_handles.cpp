/*
 * A process-wide table maps integer handle values to reference-counted kernel objects, and the C
 * entry points create, wait on and close events through it. add_handle hands out a new value,
 * find_handle and find_handle_as look values up under the table's mutex, and CloseHandle removes
 * one. Every entry point records its outcome in a per-thread last-error slot, which GetLastError
 * reads.
 */
#include "kernel_handles.h"

#include <chrono>
#include <unordered_map>

namespace corvanta_d3d {
namespace {

struct handle_table {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<kernel_object>> objects;
    // next only moves forward, so a closed value is not handed out again and a stale handle fails
    // its lookup instead of reaching a newer object.
    std::uintptr_t next = 0x104; // multiples of 4 like real handles, never 0 or -1
};

handle_table& table()
{
    static handle_table instance;
    return instance;
}

// Each thread reads back only the error that its own calls set.
thread_local DWORD last_error = ERROR_SUCCESS;

} // namespace

HANDLE add_handle(std::shared_ptr<kernel_object> object)
{
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto value = handles.next;
    handles.next += 4;
    handles.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<kernel_object> find_handle(HANDLE handle)
{
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // The returned shared_ptr keeps the object alive even if another thread closes the handle
    // while the caller is still using it.
    return found == handles.objects.end() ? nullptr : found->second;
}

void set_last_error(DWORD error)
{
    last_error = error;
}

void event_object::set()
{
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    // Waiters are notified after the lock is released, and each one rechecks signalled_ before
    // returning.
    changed_.notify_all();
}

bool event_object::wait(DWORD milliseconds)
{
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    // An auto-reset event is consumed by the first waiter that wakes, so the other waiters woken
    // by notify_all see false and sleep again.
    if (!manual_reset_) {
        signalled_ = false;
    }
    return true;
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

extern "C" {

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manual_reset, BOOL initial_state, LPCWSTR name)
{
    if (name) {
        set_last_error(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    set_last_error(ERROR_SUCCESS);
    return add_handle(std::make_shared<event_object>(manual_reset != FALSE, initial_state != FALSE));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // A handle to any object that is not an event casts to null and fails like an unknown handle.
    const auto event = find_handle_as<event_object>(handle);
    if (!event) {
        set_last_error(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return event->wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<kernel_object> closed;
    {
        auto& handles = table();
        std::lock_guard lock(handles.mutex);
        const auto found = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == handles.objects.end()) {
            set_last_error(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The reference is moved out so that the object is destroyed after the table mutex is
        // released.
        closed = std::move(found->second);
        handles.objects.erase(found);
    }
    // The object (and whatever it owns, such as a shared name) goes outside the table's lock.
    closed.reset();
    return TRUE;
}

DWORD GetLastError()
{
    return last_error;
}

} // extern "C"
