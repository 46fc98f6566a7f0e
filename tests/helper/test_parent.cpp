// Stands in for the game in the helper's tests: publishes its exit code the way the library does, says
// "ready", then follows orders read from standard input:
//   "exit N"       exit(N), so the exit handlers run
//   "quick_exit N" _exit(N), so they do not
//   "kill"         dies by SIGKILL (Windows: TerminateProcess with killed_exit_code)
//   "fork N"       a forked child calls exit(N) (the parent's code must not change), then the parent waits;
//                  Linux only
//   "guard 0"      lets every other process open it for waiting and the limited query only, as protected
//                  games and anti-cheat drivers do, then says "guarded"; Windows only
// The first argument picks how the exit code is published: "library" through init_module, "loaded"
// through init_module of the shared library given as the second argument, loaded and unloaded again
// with dlopen()/dlclose() (Windows: LoadLibraryW/FreeLibrary) before the orders, "channel" through the
// platform call alone, "none" not at all.
#include <corvanta/corvanta.h>

#include "platform/exit_code_channel.h"
#include "testing/fixtures/loaded_library.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#if defined(_WIN32)
#include <aclapi.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
namespace {

constexpr UINT killed_exit_code = 3;

bool guard_own_process()
{
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
    PACL access_list = nullptr;
    if (::SetEntriesInAclW(1, &entry, nullptr, &access_list) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD result = ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, access_list, nullptr);
    ::LocalFree(access_list);
    return result == ERROR_SUCCESS;
}

} // namespace
#endif

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "none";
    if (mode == "library") {
        // The channel outlives the module: it is registered for the life of the process.
        corvanta::init_module(static_cast<corvanta::graphics_api>(2));
        corvanta::shutdown_module();
    } else if (mode == "loaded" && argc > 2) {
        using namespace corvanta::testing;
        void* library = load_library(argv[2]);
        if (library == nullptr) {
            std::cerr << load_error() << std::endl;
            return 120;
        }
        using init_function = corvanta::error::code (*)(corvanta::graphics_api);
        using shutdown_function = corvanta::error::code (*)();
        const auto init = reinterpret_cast<init_function>(find_function(library, init_module_symbol));
        const auto shutdown = reinterpret_cast<shutdown_function>(find_function(library, shutdown_module_symbol));
        if (init == nullptr || shutdown == nullptr) {
            return 121;
        }
        init(static_cast<corvanta::graphics_api>(2));
        shutdown();
        unload_library(library);
    } else if (mode == "channel") {
        corvanta::platform::publish_exit_code_at_exit();
    }
    std::cout << "ready" << std::endl;

    std::string order;
    int value = 0;
    while (std::cin >> order) {
        if (order == "kill") {
#if defined(_WIN32)
            ::TerminateProcess(::GetCurrentProcess(), killed_exit_code);
#else
            std::raise(SIGKILL);
#endif
        }
        std::cin >> value;
        if (order == "exit") {
            std::exit(value);
        }
        if (order == "quick_exit") {
            ::_exit(value);
        }
#if defined(_WIN32)
        if (order == "guard") {
            std::cout << (guard_own_process() ? "guarded" : "guard refused") << std::endl;
        }
#else
        if (order == "fork") {
            const pid_t child = ::fork();
            if (child == 0) {
                std::exit(value);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            std::cout << "forked child ended" << std::endl;
        }
#endif
    }
    return 0;
}
