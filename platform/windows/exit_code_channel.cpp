#include "platform/exit_code_channel.h"

namespace corvanta::platform {

// The helper asks Windows for the game's exit code (GetExitCodeProcess); nothing to publish.
void publish_exit_code_at_exit() {}

} // namespace corvanta::platform
