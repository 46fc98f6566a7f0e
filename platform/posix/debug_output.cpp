/*
 * On Linux, debugger text goes to standard error; null text is dropped.
 */
#include "platform/debug_output.h"

#include <cstdio>

namespace corvanta::platform {

void write_debugger_output(const char* text)
{
    if (text) {
        std::fputs(text, stderr);
    }
}

} // namespace corvanta::platform
