#pragma once

// The backend's session routes on the stand-in, with answers shaped like the real service's:
//
//   POST .../namespaces/{ns}/versions/{version}/sessions              201, a new session id, feature
//                                                                     flags and recording settings
//   PUT  .../sessions/{id}                                            204 for a known session, else 404
//   POST .../sessions/{id}/metadata                                   201 with an upload address on
//                                                                     the stand-in itself, else 404
//   PUT  /uploads/{id}/{n}/{file name}                                200
//   PUT  /data/public/namespaces/{ns}/versions/{version}              204 (profiling records)
//   GET  /release/info.json                                           200, release information
//
// Every route but the upload and the release read answers 401 without a bearer key. Each answer
// carries the request's trace header back. Tests override any route with backend_stand_in::script.

#include "testing/backend_stand_in/backend_stand_in.h"

#include <string>

namespace corvanta::testing {

inline constexpr const char* stand_in_release_path = "/release/info.json";

// The recording settings and flags the stand-in grants every new session.
inline constexpr const char* stand_in_session_configurations =
    R"({"fps":30,"kps":20,"total_seconds":15,"subtitle":"key_name","enable_microprofile":false,)"
    R"("enable_crashreporter":true,"store_dxdiag":true,"store_crash_video":true,"enable_cpu_profiling":true,)"
    R"("enable_gpu_profiling":false,"enable_memory_profiling":true,"enable_battery_profiling":false})";

void add_session_routes(backend_stand_in& server);

} // namespace corvanta::testing
