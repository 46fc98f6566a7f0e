/*
 * Answers the terminating-process question with a constant false here.
 */
#include "platform/process_exit.h"

namespace corvanta::platform {

bool process_is_terminating() noexcept
{
    return false;
}

} // namespace corvanta::platform
