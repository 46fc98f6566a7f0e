#pragma once

// Opens a session on the backend, shows what the backend granted, uploads a metadata file and
// sends the player's id and platform. False when no session could be opened.
bool run_session_scene();
