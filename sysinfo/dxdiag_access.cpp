/*
 * Provides access to the device-inventory provider. DxDiagInfo opens its root container lazily
 * through a replaceable opener function. The two walks visit the child containers of a list or of
 * a device, and each failure is logged and skipped rather than raised. The typed readers return a
 * property only when the provider's variant holds exactly the requested type, and a default
 * otherwise. Each walk calls initialise first, so the first walk starts the provider, and a start
 * that failed is tried again on the next walk.
 */
#include "sysinfo/dxdiag_access.h"

#include "core/utilities.h"
#include "sysinfo/hardware_log.h"

#include <variant>

namespace corvanta::iware::windxdiag {
namespace {

// The driver files of a device, which its own builder reads.
constexpr std::wstring_view drivers_container = L"Drivers";

// Uses std::get_if on the variant returned for name. A null source, or a value held as another
// alternative, gives fallback; for example, an int32 value read as uint32 yields 0.
template <class Value>
Value read_property(container* source, std::wstring_view name, Value fallback)
{
    if (!source) {
        return fallback;
    }
    const auto value = source->property(name);
    const auto* held = std::get_if<Value>(&value);
    return held ? *held : fallback;
}

} // namespace

DxDiagInfo::DxDiagInfo(root_opener open) : open_(std::move(open)) {}

DxDiagInfo& DxDiagInfo::instance()
{
    // Never destroyed: the provider's objects belong to the gathering thread's COM apartment, which may be
    // gone by the time static objects are destroyed.
    static DxDiagInfo& info = *std::make_unique<DxDiagInfo>().release();
    return info;
}

bool DxDiagInfo::initialise()
{
    if (initialised_) {
        return true;
    }
    // An empty opener, such as one passed to use_provider, leaves root_ null, so initialise
    // reports false on every call.
    root_ = open_ ? open_() : nullptr;
    initialised_ = root_ != nullptr;
    return initialised_;
}

void DxDiagInfo::use_provider(root_opener open)
{
    open_ = std::move(open);
    // Releases the old provider's root container, so any pointer taken earlier from root() must
    // not be used after this call.
    root_.reset();
    initialised_ = false;
}

namespace detail {

void walk_children(DxDiagInfo& info, std::wstring_view path, container* parent,
                   const std::function<void(container*)>& visit)
{
    if (!info.initialise()) {
        log::write("enumerate_devices: failed to initialise dxdiag_info");
        return;
    }
    // A null parent starts the walk from the root, which initialise has just made non-null.
    container* start = parent ? parent : info.root();
    if (!start) {
        log::write("enumerate_devices: failed to find root container");
        return;
    }
    const auto list = start->child(path);
    if (!list) {
        log::write("enumerate_devices: failed to find a container attached to root");
        return;
    }
    const auto count = list->child_count();
    // A count that cannot be read and a count of 0 both end the walk with the same message, and no
    // child is visited.
    if (!count || *count == 0) {
        log::write("enumerate_devices: failed to find any child containers attached to root");
        return;
    }
    log::write("enumerate_devices: found %d children", *count);
    // A child whose name or container cannot be read is logged and skipped, and the rest are still
    // visited. The handle behind the pointer passed to visit is local to one iteration, so visit
    // should not keep that pointer.
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto name = list->child_name(index);
        if (!name) {
            log::write("enumerate_devices: failed to retrieve child container name");
            continue;
        }
        const auto child = list->child(*name);
        if (!child) {
            log::write("enumerate_devices: failed to find child container");
            continue;
        }
        visit(child.get());
    }
}

void walk_device_children(DxDiagInfo& info, container* device, const std::function<void(container*)>& visit)
{
    // A null device ends the walk without a message, unlike the failures below.
    if (!device) {
        return;
    }
    if (!info.initialise()) {
        log::write("enumerate_devices: failed to initialise dxdiag_info");
        return;
    }
    const auto count = device->child_count();
    if (!count || *count == 0) {
        log::write("enumerate_children_devices: failed to find any child containers attached to root");
        return;
    }
    log::write("enumerate_children_devices: found %d children", *count);
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto name = device->child_name(index);
        // Unnamed children and the Drivers container are skipped without a message, so only device
        // children reach visit.
        if (!name || *name == drivers_container) {
            continue;
        }
        const auto child = device->child(*name);
        if (!child) {
            log::write("enumerate_children_devices: failed to find child container");
            continue;
        }
        visit(child.get());
    }
}

} // namespace detail

bool read_bool_property(DxDiagInfo&, container* source, std::wstring_view name)
{
    return read_property<bool>(source, name, false);
}

std::int32_t read_int_property(DxDiagInfo&, container* source, std::wstring_view name)
{
    return read_property<std::int32_t>(source, name, 0);
}

std::uint32_t read_uint_property(DxDiagInfo&, container* source, std::wstring_view name)
{
    return read_property<std::uint32_t>(source, name, 0);
}

std::string read_string_property(DxDiagInfo&, container* source, std::wstring_view name)
{
    // Converts the wide string to UTF-8. A missing or wrongly typed property gives an empty
    // string.
    return wide_to_utf8(read_property<std::wstring>(source, name, {}));
}

} // namespace corvanta::iware::windxdiag
