// Whether the system has begun ending the process around the library.
//
// Windows: true once the library's unload notice says that the process is terminating (returned from
// main, exit, abort, ExitProcess). By then the system has already ended every other thread of the
// process, wherever it stood, so nothing may wait for one of them any more. Linux: never true; static
// objects are destroyed at exit while every thread still runs.
#pragma once

namespace corvanta::platform {

bool process_is_terminating() noexcept;

} // namespace corvanta::platform
