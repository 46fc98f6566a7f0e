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
    // Makes the shared texture and publishes it with the game's adapter; raises error::exception.
    void init(ID3D11Texture2D* back_buffer);
    bool is_valid() const { return textures_.shared && textures_.handle; }
    std::uint64_t shared_handle() const { return reinterpret_cast<std::uintptr_t>(textures_.handle); }
    // Queues the copy (or the resolve of a multisampled back buffer) on the game's immediate context: 0,
    // 4 when not valid, 47 when the shared texture could not be made again for a back buffer that needs
    // another.
    error::code copy_back_buffer(ID3D11Texture2D* back_buffer);
    void stop() { textures_ = {}; }

private:
    // What one kind of back buffer needs: the shared texture, and for a multisampled back buffer whose
    // format the shared texture does not take (sRGB), a single-sampled texture of its own format to
    // resolve into before the copy.
    struct textures {
        com_ptr<ID3D11Texture2D> shared;
        void* handle = nullptr; // a DXGI shared handle is not a kernel handle: never closed
        com_ptr<ID3D11Texture2D> resolved;
    };

    // Raises error::exception and leaves the recorder as it was.
    static textures create_textures(ID3D11Texture2D* back_buffer);
    // Makes the textures for `back_buffer` and publishes them in place of the old ones; when that fails
    // the block stops naming the old texture before it goes, and the exception leaves.
    void remake_textures(ID3D11Texture2D* back_buffer);
    // Whether the textures serve a back buffer described by `source`, made on `device`.
    bool fits(const D3D11_TEXTURE2D_DESC& source, ID3D11Device* device) const;

    textures textures_;
};

using d3d11_recorder = recorder<d3d11_impl, ID3D11DeviceContext*, ID3D11Texture2D*, void*>;

} // namespace corvanta::crash_video
