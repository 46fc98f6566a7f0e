// The machine's device inventory as a tree of named containers with typed properties.
//
// Windows: the DirectX Diagnostic provider. Linux: a tree filled from /sys and /proc with the same
// container names and property names (see posix/dxdiag_machine_tree.h for what each property holds).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvanta::platform {

// A property as the provider hands it over. monostate stands for a missing property and for every value
// kind the inventory never reads (the provider's other variant types).
using dxdiag_value = std::variant<std::monostate, bool, std::int32_t, std::uint32_t, std::wstring>;

// Longest child name the provider hands out, in wide characters with the terminator: a longer one
// cannot be fetched.
inline constexpr std::size_t dxdiag_child_name_capacity = 256;

class dxdiag_container {
public:
    virtual ~dxdiag_container() = default;

    // The container at `path` below this one; `path` may name nested containers separated by '.'.
    // Null when there is none or the provider fails.
    virtual std::unique_ptr<dxdiag_container> child(std::wstring_view path) = 0;

    // Empty when the provider cannot count the children.
    virtual std::optional<std::uint32_t> child_count() = 0;

    // The name of the child at `index` in the provider's order; empty when it cannot be fetched.
    virtual std::optional<std::wstring> child_name(std::uint32_t index) = 0;

    virtual dxdiag_value property(std::wstring_view name) = 0;
};

// Starts the provider on the calling thread and returns its root container, which keeps the provider
// alive; null when any step of the start failed (nothing is kept then, so the caller may try again).
std::unique_ptr<dxdiag_container> open_dxdiag_root();

} // namespace corvanta::platform
