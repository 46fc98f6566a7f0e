#include "capture/d3d11_recorder.h"

#include "capture/game_adapter.h"
#include "capture/shared_mem_manager.h"
#include "capture/shared_texture_format.h"
#include "core/singleton.h"

#include <cstdio>
#include <string>

namespace corvanta::crash_video {
namespace {

[[noreturn]] void raise_with_code(const char* message, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(result));
    throw error::exception(std::string(message) + ", Error Code: 0x" + code);
}

// The shared texture for a back buffer: of its size and layout, but single-sampled (a shared texture
// must be) and in a format the helper samples as the screen showed it. Nothing reads it on the CPU, and
// a shared texture may not have CPU access: a device refuses the two together.
D3D11_TEXTURE2D_DESC shared_desc_of(D3D11_TEXTURE2D_DESC desc)
{
    desc.Format = shared_texture_format(desc.Format);
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

// A resolve writes a typed format only into a texture of that same format (or of its typeless family),
// so a multisampled sRGB back buffer is resolved into a texture of its own format and then copied.
bool needs_own_resolve(const D3D11_TEXTURE2D_DESC& back_buffer)
{
    return back_buffer.SampleDesc.Count > 1 && is_srgb_format(back_buffer.Format);
}

D3D11_TEXTURE2D_DESC resolved_desc_of(D3D11_TEXTURE2D_DESC desc)
{
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    return desc;
}

// CopyResource needs equal sizes, layouts and formats; any difference means new textures.
bool same_layout(const D3D11_TEXTURE2D_DESC& a, const D3D11_TEXTURE2D_DESC& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format && a.MipLevels == b.MipLevels &&
           a.ArraySize == b.ArraySize && a.SampleDesc.Count == b.SampleDesc.Count &&
           a.SampleDesc.Quality == b.SampleDesc.Quality;
}

bool has_layout(ID3D11Texture2D* texture, const D3D11_TEXTURE2D_DESC& wanted)
{
    D3D11_TEXTURE2D_DESC held{};
    texture->GetDesc(&held);
    return same_layout(held, wanted);
}

} // namespace

void d3d11_recorder::init(ID3D11Texture2D* back_buffer)
{
    if (!back_buffer) {
        throw error::exception("Unable to initiate crash video recorder invalid or null texture given");
    }
    if (!singleton<shared_mem::windows_impl>::get()) {
        throw error::exception("Failed to get shared memory manager");
    }
    remake_textures(back_buffer);
}

auto d3d11_recorder::create_textures(ID3D11Texture2D* back_buffer) -> textures
{
    com_ptr<ID3D11Device> device;
    back_buffer->GetDevice(device.put());
    D3D11_TEXTURE2D_DESC source{};
    back_buffer->GetDesc(&source);

    textures made;
    const auto shared_desc = shared_desc_of(source);
    HRESULT result = device ? device->CreateTexture2D(&shared_desc, nullptr, made.shared.put()) : E_POINTER;
    if (FAILED(result)) {
        raise_with_code("Failed to create staging texture", result);
    }
    com_ptr<IDXGIResource> resource;
    result = made.shared->QueryInterface(IID_PPV_ARGS(resource.put()));
    if (FAILED(result)) {
        raise_with_code("Failed to query staging texture interface", result);
    }
    result = resource->GetSharedHandle(&made.handle);
    if (FAILED(result)) {
        raise_with_code("Failed to get staging texture shared handle", result);
    }
    if (needs_own_resolve(source)) {
        const auto resolved_desc = resolved_desc_of(source);
        result = device->CreateTexture2D(&resolved_desc, nullptr, made.resolved.put());
        if (FAILED(result)) {
            raise_with_code("Failed to create resolve texture", result);
        }
    }
    return made;
}

void d3d11_recorder::remake_textures(ID3D11Texture2D* back_buffer)
{
    const auto shared_memory = singleton<shared_mem::windows_impl>::get();
    textures made;
    try {
        made = create_textures(back_buffer);
    } catch (const error::exception&) {
        // A helper reads a cleared handle as "not yet" and keeps its last picture; a handle naming a
        // texture that is gone would end its recording.
        if (shared_memory) {
            shared_memory->clear_texture_handle();
        }
        textures_ = {};
        throw;
    }
    // The old texture lives on until the new handle is published, so the helper never finds the block
    // naming a texture that is already gone.
    if (shared_memory) {
        com_ptr<ID3D11Device> device;
        back_buffer->GetDevice(device.put());
        publish_adapter(*shared_memory, adapter_of(device.get()));
        shared_memory->set_texture_handle(reinterpret_cast<std::uintptr_t>(made.handle));
    }
    textures_ = std::move(made);
}

// The textures follow what the back buffer needs, not its own description: a multisampled or sRGB back
// buffer differs from its shared texture every frame.
bool d3d11_recorder::fits(const D3D11_TEXTURE2D_DESC& source, ID3D11Device* device) const
{
    com_ptr<ID3D11Device> texture_device;
    textures_.shared->GetDevice(texture_device.put());
    // A game that made its device again hands in back buffers of the new one, which cannot copy into a
    // texture of the old one.
    if (texture_device.get() != device || !has_layout(textures_.shared.get(), shared_desc_of(source))) {
        return false;
    }
    if (!needs_own_resolve(source)) {
        return !textures_.resolved;
    }
    return textures_.resolved && has_layout(textures_.resolved.get(), resolved_desc_of(source));
}

error::code d3d11_recorder::copy_back_buffer(ID3D11Texture2D* back_buffer)
{
    if (!is_valid()) {
        return error::code::recorder_not_ready;
    }
    com_ptr<ID3D11Device> device;
    back_buffer->GetDevice(device.put());
    com_ptr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.put());
    D3D11_TEXTURE2D_DESC source{};
    back_buffer->GetDesc(&source);
    if (!fits(source, device.get())) {
        try {
            remake_textures(back_buffer);
        } catch (const error::exception&) {
            return error::code::recorder_texture_failed;
        }
    }
    if (source.SampleDesc.Count == 1) {
        context->CopyResource(textures_.shared.get(), back_buffer);
    } else if (textures_.resolved) {
        context->ResolveSubresource(textures_.resolved.get(), 0, back_buffer, 0, source.Format);
        context->CopyResource(textures_.shared.get(), textures_.resolved.get());
    } else {
        context->ResolveSubresource(textures_.shared.get(), 0, back_buffer, 0, shared_texture_format(source.Format));
    }
    return error::code::ok;
}

} // namespace corvanta::crash_video
