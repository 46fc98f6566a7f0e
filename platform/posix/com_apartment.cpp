/*
 * Linux has no COM apartments, so entering and leaving do nothing.
 */
#include "platform/com_apartment.h"

namespace corvanta::platform {

void enter_single_threaded_apartment() {}

void leave_apartment() {}

} // namespace corvanta::platform
