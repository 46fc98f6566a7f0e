// Direct3D 11 device, immediate context and 2D texture of the stand-in.
#pragma once

#include "com_object.h"
#include "resource_memory.h"

#include <memory>

#include <d3d11.h>

namespace corvanta_d3d {

class d3d11_device;

// The immediate context is part of its device: its references are the device's.
class d3d11_context final : public ID3D11DeviceContext {
public:
    explicit d3d11_context(d3d11_device& device) : device_(device) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void GetDevice(ID3D11Device** device) override;

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT row_pitch, UINT depth_pitch) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void Flush() override {}

private:
    d3d11_device& device_;
};

class d3d11_device final : public com_object<ID3D11Device> {
public:
    explicit d3d11_device(LUID adapter) : adapter_(adapter) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                            ID3D11Texture2D** texture) override;
    HRESULT OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource) override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    LUID adapter() const { return adapter_; }

private:
    LUID adapter_;
    d3d11_context context_{*this};
};

class d3d11_texture final : public com_object<ID3D11Texture2D, IDXGIResource> {
public:
    d3d11_texture(com_ptr<d3d11_device> device, const D3D11_TEXTURE2D_DESC& desc,
                  std::shared_ptr<resource_memory> memory)
        : device_(std::move(device)), desc_(desc), memory_(std::move(memory))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void GetDevice(ID3D11Device** device) override;
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override;
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override;
    HRESULT GetSharedHandle(HANDLE* shared_handle) override;

    const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
    resource_memory& memory() const { return *memory_; }

private:
    com_ptr<d3d11_device> device_;
    D3D11_TEXTURE2D_DESC desc_;
    std::shared_ptr<resource_memory> memory_;
};

} // namespace corvanta_d3d
