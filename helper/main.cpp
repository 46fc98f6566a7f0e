/*
 * Hands the command line to crash_app; a CLI11 parse error is reported and its code returned.
 */
#include <iostream>

#include "helper/crash_app.h"

int main(int argc, char** argv)
{
    corvanta::helper::crash_app app;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        return app.exit(failure, std::cout, std::cerr);
    }
    return 0;
}
