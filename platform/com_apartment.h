// COM for the helper's main thread.
#pragma once

namespace corvanta::platform {

// Windows: joins the calling thread to a single-threaded apartment (the Direct3D renderers balance it
// in their shutdown); the result is not needed. Linux has no COM: nothing to do.
void enter_single_threaded_apartment();

// Windows: leaves the apartment entered above. Linux: nothing to do.
void leave_apartment();

} // namespace corvanta::platform
