// Keeps the kit's library loaded until the process ends, whatever the game frees.
//
// A game may free the library without shutdown_module (engines free their plugins at exit). Windows would
// then run the library's static destructors under the loader lock, and the services they destroy join
// threads that cannot end without that lock: FreeLibrary would never return. Linux's exit handler of the
// exit-code channel (exit_code_channel.h) must likewise still be there at exit. Pinned, the library's
// statics are destroyed only with the process (process_exit.h).
#pragma once

namespace corvanta::platform {

// Whether the library is pinned; always true in a program that links the kit statically. Later calls
// change nothing.
bool keep_library_loaded() noexcept;

} // namespace corvanta::platform
