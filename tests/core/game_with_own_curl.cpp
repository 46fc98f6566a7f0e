// A game that loads a libcurl of its own under the generic name, then the kit's DLL, and starts and
// stops the kit (which sets libcurl up and cleans it up).
// Arguments: the game's libcurl DLL, the kit's DLL. Exit code: 0 when both ran side by side, each with
// its own libcurl; 1 when the game's DLL did not load, 2 when the kit's did not or lacks its entry
// points (the system error goes to standard error), 3 when the kit failed to start, 4 when the game's
// libcurl was replaced. A kit bound to the game's libcurl dies in the start instead.
#include <corvanta/corvanta.h>

#include <windows.h>

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 1;
    }
    HMODULE game_curl = ::LoadLibraryA(argv[1]);
    if (game_curl == nullptr) {
        std::cerr << "the game's libcurl: error " << ::GetLastError() << std::endl;
        return 1;
    }
    HMODULE kit = ::LoadLibraryA(argv[2]);
    if (kit == nullptr) {
        std::cerr << "the kit: error " << ::GetLastError() << std::endl;
        return 2;
    }
    using init_function = corvanta::error::code (*)(corvanta::graphics_api);
    using shutdown_function = corvanta::error::code (*)();
    const auto init = reinterpret_cast<init_function>(::GetProcAddress(kit, "_ZN8corvanta11init_moduleENS_12graphics_apiE"));
    const auto shutdown = reinterpret_cast<shutdown_function>(::GetProcAddress(kit, "_ZN8corvanta15shutdown_moduleEv"));
    if (init == nullptr || shutdown == nullptr) {
        return 2;
    }
    if (init(static_cast<corvanta::graphics_api>(2)) != corvanta::error::code::ok ||
        shutdown() != corvanta::error::code::ok) {
        return 3;
    }
    using version_function = const char* (*)();
    const auto version = reinterpret_cast<version_function>(::GetProcAddress(game_curl, "curl_version"));
    if (::GetModuleHandleA("libcurl.dll") != game_curl || version == nullptr ||
        std::strcmp(version(), "the game's own build") != 0) {
        return 4;
    }
    return 0;
}
