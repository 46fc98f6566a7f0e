// The process's table of kernel handles: events and Direct3D 12 shared-resource handles.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <d3d_standin_base.h>

namespace corvanta_d3d {

class kernel_object {
public:
    virtual ~kernel_object() = default;
};

HANDLE add_handle(std::shared_ptr<kernel_object> object);
// Null for a closed or unknown handle.
std::shared_ptr<kernel_object> find_handle(HANDLE handle);

template <class Object>
std::shared_ptr<Object> find_handle_as(HANDLE handle)
{
    return std::dynamic_pointer_cast<Object>(find_handle(handle));
}

void set_last_error(DWORD error);

class event_object : public kernel_object {
public:
    event_object(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

    void set();
    // False on timeout.
    bool wait(DWORD milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_reset_;
    bool signalled_;
};

} // namespace corvanta_d3d
