#include "platform/process_exit.h"

#include <atomic>
#include <windows.h>

namespace corvanta::platform {
namespace {

std::atomic<bool> terminating{false};

} // namespace

bool process_is_terminating() noexcept
{
    return terminating.load();
}

} // namespace corvanta::platform

// The library's entry point. The C runtime calls it before it runs the library's static destructors on
// unload, so they can tell a process exit (a non-null `reserved`) from FreeLibrary. In an executable
// that links the library statically it is never called: static objects are then destroyed by exit while
// the other threads still run.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        corvanta::platform::terminating.store(true);
    }
    return TRUE;
}
