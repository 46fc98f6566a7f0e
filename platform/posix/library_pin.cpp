/*
 * Keeps the code holding this function loaded until the process ends. Inside the main program
 * nothing is needed; otherwise dladdr finds the shared object's file, and dlopen with RTLD_NOLOAD
 * and RTLD_NODELETE marks that already-loaded object so later dlclose calls leave it mapped.
 */
#include "platform/library_pin.h"

#include <cstdint>
#include <dlfcn.h>
#include <link.h>

namespace corvanta::platform {
namespace {

bool in_main_program(const void* address)
{
    struct search {
        std::uintptr_t address;
        bool found;
    } state{reinterpret_cast<std::uintptr_t>(address), false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& wanted = *static_cast<search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& header = info->dlpi_phdr[i];
                // Segment addresses are relative to the object's load base dlpi_addr.
                const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
                if (header.p_type == PT_LOAD && wanted.address >= start && wanted.address < start + header.p_memsz) {
                    wanted.found = true;
                }
            }
            // A nonzero return stops dl_iterate_phdr after this first call.
            return 1; // the first entry is the main program; nothing after it matters here
        },
        &state);
    return state.found;
}

} // namespace

bool keep_library_loaded() noexcept
{
    const auto* self_code = reinterpret_cast<const void*>(&keep_library_loaded);
    // The main program is never unloaded.
    if (in_main_program(self_code)) {
        return true;
    }
    Dl_info self{};
    if (::dladdr(self_code, &self) == 0 || self.dli_fname == nullptr) {
        return false;
    }
    return ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

} // namespace corvanta::platform
