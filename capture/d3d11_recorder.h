// Copies a Direct3D 11 back buffer into a texture the helper opens by its DXGI shared handle.
#pragma once

#include "capture/recorder.h"
#include "platform/com_ptr.h"

#include <cstdint>

#include <d3d11.h>

namespace corvanta::crash_video {

template <>
class recorder<d3d11_impl, ID3D11DeviceContext*, ID3D11Texture2D*, void*> {
public:
    // Writes the configured adapter into the block and makes the shared texture; raises error::exception.
    void init(ID3D11Texture2D* back_buffer);
    bool is_valid() const { return shared_texture_ && shared_handle_; }
    std::uint64_t shared_handle() const { return reinterpret_cast<std::uintptr_t>(shared_handle_); }
    // Queues the copy on the game's immediate context: 0, 4 when not valid, 47 when the shared texture
    // could not be made again for a back buffer of another size or format.
    error::code copy_back_buffer(ID3D11Texture2D* back_buffer);
    void stop() { shared_texture_.reset(); }

private:
    void create_staging_texture(ID3D11Texture2D* back_buffer);

    com_ptr<ID3D11Texture2D> shared_texture_;
    void* shared_handle_ = nullptr; // a DXGI shared handle is not a kernel handle: never closed
};

using d3d11_recorder = recorder<d3d11_impl, ID3D11DeviceContext*, ID3D11Texture2D*, void*>;

} // namespace corvanta::crash_video
