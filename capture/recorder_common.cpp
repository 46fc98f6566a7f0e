/*
 * Creates and releases the recorder singleton that matches a graphics API byte, and turns failing
 * HRESULTs into exceptions.
 */
#include "capture/d3d11_recorder.h"
#include "capture/d3d12_recorder.h"
#include "capture/recorder.h"

#include "core/singleton.h"

#include <cstdio>
#include <string>

namespace corvanta::crash_video {

error::code create_recorder(std::uint8_t api)
{
    switch (api) {
    case 0:
        return singleton<d3d11_recorder>::instance() ? error::code::ok : error::code::recorder_unavailable;
    case 1:
        return singleton<d3d12_recorder>::instance() ? error::code::ok : error::code::recorder_unavailable;
    default:
        // Every byte other than 0 and 1 maps to the same null recorder, so create and release must
        // be given the same byte.
        return singleton<null_recorder>::instance() ? error::code::ok : error::code::recorder_unavailable;
    }
}

void release_recorder(std::uint8_t api)
{
    switch (api) {
    case 0:
        singleton<d3d11_recorder>::reset();
        break;
    case 1:
        singleton<d3d12_recorder>::reset();
        break;
    default:
        singleton<null_recorder>::reset();
        break;
    }
}

void throw_if_failed(std::int32_t result, const char* context)
{
    // An HRESULT fails when negative. The unsigned cast keeps all 32 bits, so -2147024809 prints
    // as 80070057.
    if (result < 0) {
        // Sixteen chars hold the at most 8 hex digits plus the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(result));
        // context is joined with no separator, so it has to end with its own.
        throw error::exception(std::string(context) + "HRESULT: 0x" + code);
    }
}

} // namespace corvanta::crash_video
