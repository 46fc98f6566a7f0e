#pragma once

// Plays the game's crash: leaves notes for the crash report, calls handle_crash as a crash handler
// would, and prints every file of the crash folder it filled.
void run_crash_scene();
