// A device-inventory container tree held in memory: the Linux provider's snapshot of the machine.
#pragma once

#include "platform/dxdiag_provider.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::platform {

struct dxdiag_node {
    std::wstring name;
    std::vector<dxdiag_node> children; // in the order the provider hands them out
    std::map<std::wstring, dxdiag_value, std::less<>> properties;

    // The reference lasts until the next child is added to this node.
    dxdiag_node& add_child(std::wstring child_name);
    // A property left unset reads as missing.
    void set(std::wstring property_name, dxdiag_value value);
};

// The root container of `tree`; every container taken from it shares the tree.
std::unique_ptr<dxdiag_container> make_memory_root(dxdiag_node tree);

} // namespace corvanta::platform
