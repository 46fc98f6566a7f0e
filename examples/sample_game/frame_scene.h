#pragma once

// Renders a few seconds of frames into a Direct3D 11 back buffer and drives the kit every frame, as a
// game's render loop does: the back buffer is shared with the helper, keys go to the shared block, frame
// times to the profiler, and engine_tick starts and watches the helper.
void run_frame_scene(double seconds);
