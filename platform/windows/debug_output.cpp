/*
 * Sends text to an attached debugger; a null pointer is ignored.
 */
#include "platform/debug_output.h"

#include <windows.h>

namespace corvanta::platform {

void write_debugger_output(const char* text)
{
    if (text) {
        ::OutputDebugStringA(text);
    }
}

} // namespace corvanta::platform
