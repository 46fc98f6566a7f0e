#include "platform/library_pin.h"

#include <windows.h>

namespace corvanta::platform {

bool keep_library_loaded() noexcept
{
    HMODULE module = nullptr;
    // The module that holds this function: the DLL, or the executable that links the kit statically.
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&keep_library_loaded), &module) != FALSE;
}

} // namespace corvanta::platform
