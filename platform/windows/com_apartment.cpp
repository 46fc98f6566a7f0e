/*
 * Enters and leaves a single-threaded COM apartment on the calling thread; the result of entering
 * is discarded.
 */
#include "platform/com_apartment.h"

#include <objbase.h>

namespace corvanta::platform {

void enter_single_threaded_apartment()
{
    (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void leave_apartment()
{
    ::CoUninitialize();
}

} // namespace corvanta::platform
