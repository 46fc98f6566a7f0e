// Linux stand-in only, for tests: holds every Direct3D 12 queue of this process before its next piece of
// work, as a GPU still busy with a game's frames would, until released. It shows who waits for the GPU.
#pragma once

#pragma GCC visibility push(default)

void corvanta_d3d_hold_queues(bool held);

#pragma GCC visibility pop
