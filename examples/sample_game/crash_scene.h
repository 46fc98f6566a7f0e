#pragma once

// Plays the game's crash: leaves notes for the crash report, calls handle_crash as a crash handler
// would, and prints every file of the crash folder it filled. False when the folder lacks the crash
// video, its subtitles or the session id.
bool run_crash_scene();
