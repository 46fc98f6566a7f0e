// The game's exit code, published for the helper.
//
// Linux gives a process's exit code only to its own parent, and the helper is not the game's parent. So the
// library registers, once per process, a handler with glibc's on_exit(), which receives the value given to
// exit() or returned from main. The handler writes that value into a small POSIX shared-memory segment named
// "/corvanta_exit_<pid>" (decimal pid of the game, mode 0600) and removes the name; the helper maps the
// segment while the game runs (platform/parent_process.h) and so still reads it after the name is gone.
// A game that dies by a signal or through _exit() never runs the handler: the helper then sees "ended, code
// unknown", which it treats as a crash. The segment also holds the game's start time (clock ticks since boot,
// as in /proc/<pid>/stat) so a record left by an earlier process with the same pid is never taken for the
// game's.
//
// Windows keeps every process's exit code itself (GetExitCodeProcess), so there the call does nothing.
#pragma once

namespace corvanta::platform {

// Creates the segment and registers the exit handler; later calls do nothing. The library is then kept
// loaded until the process ends (the handler must still be there at exit). Never throws: without the
// channel the helper treats any end of the game as a crash.
void publish_exit_code_at_exit();

} // namespace corvanta::platform
