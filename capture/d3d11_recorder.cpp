#include "capture/d3d11_recorder.h"

#include "capture/shared_mem_manager.h"
#include "core/config.h"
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

// CopyResource needs equal sizes, layouts and formats; any difference means a new shared texture.
bool same_layout(const D3D11_TEXTURE2D_DESC& a, const D3D11_TEXTURE2D_DESC& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format && a.MipLevels == b.MipLevels &&
           a.ArraySize == b.ArraySize && a.SampleDesc.Count == b.SampleDesc.Count &&
           a.SampleDesc.Quality == b.SampleDesc.Quality;
}

} // namespace

void d3d11_recorder::init(ID3D11Texture2D* back_buffer)
{
    if (!back_buffer) {
        throw error::exception("Unable to initiate crash video recorder invalid or null texture given");
    }
    const auto shared_memory = singleton<shared_mem::windows_impl>::get();
    if (!shared_memory) {
        throw error::exception("Failed to get shared memory manager");
    }
    shared_memory->set_gpu_device_id(config::get(config::gpu_device_id));
    create_staging_texture(back_buffer);
}

void d3d11_recorder::create_staging_texture(ID3D11Texture2D* back_buffer)
{
    shared_texture_.reset();

    com_ptr<ID3D11Device> device;
    back_buffer->GetDevice(device.put());
    D3D11_TEXTURE2D_DESC desc{};
    back_buffer->GetDesc(&desc);
    // Nothing reads this texture on the CPU, and a shared texture may not have CPU access: a device
    // refuses the two together.
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;

    com_ptr<ID3D11Texture2D> texture;
    HRESULT result = device ? device->CreateTexture2D(&desc, nullptr, texture.put()) : E_POINTER;
    if (FAILED(result)) {
        raise_with_code("Failed to create staging texture", result);
    }
    com_ptr<IDXGIResource> resource;
    result = texture->QueryInterface(IID_PPV_ARGS(resource.put()));
    if (FAILED(result)) {
        raise_with_code("Failed to query staging texture interface", result);
    }
    HANDLE handle = nullptr;
    result = resource->GetSharedHandle(&handle);
    if (FAILED(result)) {
        raise_with_code("Failed to get staging texture shared handle", result);
    }
    shared_texture_ = std::move(texture);
    shared_handle_ = handle;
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
    D3D11_TEXTURE2D_DESC target{};
    shared_texture_->GetDesc(&target);
    com_ptr<ID3D11Device> texture_device;
    shared_texture_->GetDevice(texture_device.put());
    // A game that made its device again hands in back buffers of the new one, which cannot copy into a
    // texture of the old one.
    if (!same_layout(source, target) || texture_device.get() != device.get()) {
        // The old texture lives on until the new handle is published, so the helper never finds the
        // block naming a texture that is already gone.
        const auto previous = shared_texture_;
        try {
            create_staging_texture(back_buffer);
        } catch (const error::exception&) {
            return error::code::recorder_texture_failed;
        }
        if (const auto shared_memory = singleton<shared_mem::windows_impl>::get()) {
            shared_memory->set_texture_handle(shared_handle());
        }
    }
    context->CopyResource(shared_texture_.get(), back_buffer);
    return error::code::ok;
}

} // namespace corvanta::crash_video
