// Access to the device-inventory provider: its one start per process, the walks that turn the children
// of a container into records, and the typed property readers.
//
// Used only on the gathering thread, under hardware_info_mutex. Provider failures never raise: a walk
// gives an empty list (or skips one child) and writes one message on the inventory's log channel; a
// reader gives its default.
#pragma once

#include "platform/dxdiag_provider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::iware::windxdiag {

using container = platform::dxdiag_container;

class DxDiagInfo {
public:
    using root_opener = std::function<std::unique_ptr<container>()>;

    explicit DxDiagInfo(root_opener open = platform::open_dxdiag_root);

    // The process-wide object, created on first use with the machine's provider.
    static DxDiagInfo& instance();

    // True once the provider has started; a failed start is tried again on the next call.
    bool initialise();

    // Null until the provider has started.
    container* root() const { return root_.get(); }

    // Stands another provider in for the machine's (a prepared container tree): drops the root held, so
    // the next walk starts the new one. Call it before the gathering starts.
    void use_provider(root_opener open);

private:
    root_opener open_;
    std::unique_ptr<container> root_;
    bool initialised_ = false;
};

template <class T>
using builder = std::function<T(DxDiagInfo&, container*)>;
using filter = std::function<bool(DxDiagInfo&, container*)>;

namespace detail {
// Calls `visit` for each child of the container at `path` below `parent` (the root when null), with
// the walk's messages. An exception from `visit` leaves the walk with every container released.
void walk_children(DxDiagInfo& info, std::wstring_view path, container* parent,
                   const std::function<void(container*)>& visit);
void walk_device_children(DxDiagInfo& info, container* device, const std::function<void(container*)>& visit);
} // namespace detail

// One record per admitted child of the container at `path` below `parent`, in the provider's order.
template <class T>
std::vector<T> enumerate_devices(DxDiagInfo& info, std::wstring_view path, container* parent,
                                 const builder<T>& build, const filter& admit = {})
{
    std::vector<T> records;
    detail::walk_children(info, path, parent, [&](container* child) {
        if (!admit || admit(info, child)) {
            records.push_back(build(info, child));
        }
    });
    return records;
}

// One record per direct child of `device` except its "Drivers" container, which holds its driver
// files; the USB device tree is built with it.
template <class T>
std::vector<T> enumerate_children_devices(DxDiagInfo& info, container* device, const builder<T>& build)
{
    std::vector<T> records;
    detail::walk_device_children(info, device, [&](container* child) { records.push_back(build(info, child)); });
    return records;
}

// A property is taken only when the provider holds it with the reader's own type; no reader converts.
bool read_bool_property(DxDiagInfo& info, container* source, std::wstring_view name);
std::int32_t read_int_property(DxDiagInfo& info, container* source, std::wstring_view name);
std::uint32_t read_uint_property(DxDiagInfo& info, container* source, std::wstring_view name);
// UTF-8; empty for text that is not valid UTF-16.
std::string read_string_property(DxDiagInfo& info, container* source, std::wstring_view name);

} // namespace corvanta::iware::windxdiag
