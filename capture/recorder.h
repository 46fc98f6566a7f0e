// The back-buffer recorders: one class template, specialised per graphics API, each instance a
// process-wide singleton that init_module creates and shutdown_module releases.
#pragma once

#include <corvanta/corvanta.h>

#include <cstdint>

namespace corvanta::crash_video {

struct d3d11_impl {};
struct d3d12_impl {};
struct null_impl {};

template <class Impl, class Context, class Texture, class Handle>
class recorder;

// Chosen for any graphics API other than Direct3D 11 and 12: it shares nothing, so no helper starts.
template <>
class recorder<null_impl, void*, void*, void*> {};

using null_recorder = recorder<null_impl, void*, void*, void*>;

// Creates the recorder that the graphics API byte selects (0 Direct3D 11, 1 Direct3D 12, else the null
// one) unless it exists; 18 when none could be had. Touches no Direct3D object.
error::code create_recorder(std::uint8_t api);
// Releases that recorder; its textures and handles go with it unless a frame is copying right now.
void release_recorder(std::uint8_t api);

// Raises error::exception with `context`, "HRESULT: 0x" and the code in lower-case hex when `result`
// is a failure.
void throw_if_failed(std::int32_t result, const char* context);

} // namespace corvanta::crash_video
