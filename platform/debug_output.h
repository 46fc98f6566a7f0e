// Text for a debugger watching the process (the shader compiler's messages).
#pragma once

namespace corvanta::platform {

// Windows: the debugger's output window. Linux, which has no such channel: standard error.
void write_debugger_output(const char* text);

} // namespace corvanta::platform
