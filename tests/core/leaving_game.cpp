// A game that starts the kit and leaves without shutdown_module, as many games do: it returns from
// main, or ends through abort. Arguments: "return" or "abort", then "gathering" to have the hardware
// gathering thread running as well.
#include <corvanta/corvanta.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const std::string way = argc > 1 ? argv[1] : "return";
    const bool gathering = argc > 2 && std::string(argv[2]) == "gathering";
    corvanta::config_set_enable_sdk(true);
    corvanta::config_set_enable_hardware_info_gathering(gathering);
    if (corvanta::init_module(corvanta::graphics_api::d3d11) != corvanta::error::code::ok) {
        return 2;
    }
    if (way == "abort") {
        std::abort();
    }
    return 0;
}
