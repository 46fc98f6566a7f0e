// A game that loads the kit as a plugin, starts it and frees it again without shutdown_module, as engines
// do with their plugins at exit. Arguments: the library's path, then "gathering" to have the hardware
// gathering thread running as well. Exits with 0 once the library has been freed.
#include <corvanta/corvanta.h>

#include "testing/fixtures/loaded_library.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    using namespace corvanta::testing;
    if (argc < 2) {
        return 2;
    }
    const bool gathering = argc > 2 && std::string(argv[2]) == "gathering";
    void* library = load_library(argv[1]);
    if (library == nullptr) {
        std::cerr << load_error() << std::endl;
        return 3;
    }
    using init_function = corvanta::error::code (*)(corvanta::graphics_api);
    using flag_setter = corvanta::error::code (*)(bool);
    const auto init = reinterpret_cast<init_function>(find_function(library, init_module_symbol));
    const auto set_enable_sdk =
        reinterpret_cast<flag_setter>(find_function(library, "_ZN8corvanta21config_set_enable_sdkEb"));
    const auto set_gathering = reinterpret_cast<flag_setter>(
        find_function(library, "_ZN8corvanta41config_set_enable_hardware_info_gatheringEb"));
    if (init == nullptr || set_enable_sdk == nullptr || set_gathering == nullptr) {
        return 4;
    }
    set_enable_sdk(true);
    set_gathering(gathering);
    if (init(corvanta::graphics_api::d3d11) != corvanta::error::code::ok) {
        return 5;
    }
    unload_library(library);
    return 0;
}
