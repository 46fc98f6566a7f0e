// A game that crashes into a shared crash root at a moment the test chooses: it writes "<go file>.<session
// id>.ready", waits until the go file exists, then reports its crash through the export.
//
//     crashing_game <crash root> <session id> <go file>
#include "core/config.h"

#include <corvanta/corvanta.h>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    namespace config = corvanta::config;
    config::crash_folder = argv[1];
    config::crash_guid = "abc";
    config::session_id = argv[2];
    config::set(config::enable_crash_reporter, true);
    const std::filesystem::path go(argv[3]);
    std::ofstream(go.string() + "." + argv[2] + ".ready").put('1');
    // Spinning, not sleeping, so that both games leave the wait within microseconds of each other.
    std::error_code ignored;
    while (!std::filesystem::exists(go, ignored)) {
    }
    corvanta::handle_crash();
    return 0;
}
