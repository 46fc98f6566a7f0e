// Direct3D 11 device, immediate context and resources of the stand-in; views, shaders and states are
// in d3d11_views.h.
#pragma once

#include "com_object.h"
#include "rasterizer.h"
#include "resource_memory.h"

#include <memory>
#include <optional>

#include <d3d11.h>

namespace corvanta_d3d {

// Declared ahead so that d3d11_resource_base and the context can refer to the device before its
// definition.
class d3d11_device;

// What the context needs of every resource of the stand-in.
class d3d11_resource_base {
public:
    virtual resource_memory& memory() const = 0;
    // Returns a reference to the stored pointer; the context copies it into its bindings, so the
    // memory stays alive after the resource object is released.
    virtual const std::shared_ptr<resource_memory>& shared_memory() const = 0;
    virtual D3D11_USAGE usage() const = 0;
    // The device that created the resource, taken from d3d11_child::device.
    virtual const d3d11_device& owner() const = 0;
    virtual UINT cpu_access() const = 0;

protected:
    // Protected and non-virtual, so no object can be destroyed through this base.
    ~d3d11_resource_base() = default;
};

// Null for anything that is not a resource of the stand-in.
d3d11_resource_base* resource_base_of(ID3D11Resource* resource);

// What a draw reads, held by value: bound objects keep their memory alive but never the device, so
// the device (which holds the context) and its children form no reference cycle.
struct d3d11_bindings {
    // Empty while no input layout is bound; DrawInstanced then returns without drawing.
    std::optional<DXGI_FORMAT> element_format;
    UINT element_offset = 0;
    const shader_twin* layout_shader = nullptr; // the shader the input layout was made for
    // Non-null only when the bound buffer carried the vertex-buffer bind flag.
    std::shared_ptr<resource_memory> vertex_buffer;
    UINT vertex_stride = 0;
    // A byte offset into the vertex buffer; a draw returns early when it lies past the buffer's
    // end.
    UINT vertex_offset = 0;
    // Copied into the draw unchecked, undefined included.
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    // Compared by address with layout_shader; a draw runs only when the two match.
    const shader_twin* vertex_shader = nullptr;
    // Only slot 0, and only a buffer with the constant-buffer bind flag.
    std::shared_ptr<resource_memory> constants;
    const shader_twin* pixel_shader = nullptr;
    std::shared_ptr<resource_memory> texture;
    DXGI_FORMAT texture_format = DXGI_FORMAT_UNKNOWN;
    // Default settings while no sampler is bound.
    sampler_settings sampler;
    // Empty after RSSetViewports with no viewports; a draw requires one.
    std::optional<viewport_box> viewport;
    // Subresource 0 of this memory is what draws and clears write to.
    std::shared_ptr<resource_memory> target;
    DXGI_FORMAT target_format = DXGI_FORMAT_UNKNOWN;
};

// The immediate context is part of its device: its references are the device's.
class d3d11_context final : public ID3D11DeviceContext {
public:
    // Only stores the reference, which is why the device can pass itself while it is still being
    // constructed.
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
    void ResolveSubresource(ID3D11Resource* destination, UINT destination_subresource, ID3D11Resource* source,
                            UINT source_subresource, DXGI_FORMAT format) override;

    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void VSSetConstantBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void PSSetShaderResources(UINT start_slot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetSamplers(UINT start_slot, UINT count, ID3D11SamplerState* const* samplers) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depth_view) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) override;
    void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT start_instance) override;
    // Dropping the shared pointers ends the context's hold on the bound memories.
    void ClearState() override { bindings_ = {}; }

private:
    // A plain reference, since the context is a member of this device and cannot outlive it.
    d3d11_device& device_;
    d3d11_bindings bindings_;
};

// The device answers for both ID3D11Device and IDXGIDevice and owns the immediate context as a
// member.
class d3d11_device final : public com_object<ID3D11Device, IDXGIDevice> {
public:
    explicit d3d11_device(LUID adapter) : adapter_(adapter) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT GetAdapter(IDXGIAdapter** adapter) override;
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                            ID3D11Texture1D** texture) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                            ID3D11Texture3D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byte_code,
                              SIZE_T byte_code_size, ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    HRESULT OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource) override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    // The adapter identifier given at construction, returned unchanged.
    LUID adapter() const { return adapter_; }

private:
    LUID adapter_;
    // Built with *this during the device's construction.
    d3d11_context context_{*this};
};

// Base of every device child: keeps its device alive and answers GetDevice.
template <class... Interfaces>
class d3d11_child : public com_object<Interfaces...> {
public:
    // Detaches a com_ptr made from the held device into the out parameter; a null out pointer is
    // ignored.
    void GetDevice(ID3D11Device** device) override
    {
        if (device) {
            *device = com_ptr<ID3D11Device>(device_.get()).detach();
        }
    }

    const d3d11_device& device() const { return *device_; }

protected:
    // Protected, so only derived objects supply the device reference.
    explicit d3d11_child(com_ptr<d3d11_device> device) : device_(std::move(device)) {}

private:
    // Released only when the child itself is destroyed.
    com_ptr<d3d11_device> device_;
};

// A buffer or a 1D, 2D or 3D texture: its description and memory. 2D textures can also be shared.
template <class Interface, class Desc, D3D11_RESOURCE_DIMENSION Dimension, class... More>
class d3d11_resource final : public d3d11_child<Interface, More...>, public d3d11_resource_base {
public:
    // The memory is shared, so views made later point at the same bytes as this resource.
    d3d11_resource(com_ptr<d3d11_device> device, const Desc& desc, std::shared_ptr<resource_memory> memory)
        : d3d11_child<Interface, More...>(std::move(device)), desc_(desc), memory_(std::move(memory))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension) {
            *dimension = Dimension;
        }
    }
    void GetDesc(Desc* desc) override
    {
        if (desc) {
            *desc = desc_;
        }
    }
    // Exists only when extra interfaces are given, which among the aliases below is only the 2D
    // texture with IDXGIResource.
    HRESULT GetSharedHandle(HANDLE* shared_handle)
        requires(sizeof...(More) > 0);

    // A copy of the description taken at creation; usage and CPU access flags are read from it.
    const Desc& desc() const { return desc_; }
    resource_memory& memory() const override { return *memory_; }
    const std::shared_ptr<resource_memory>& shared_memory() const override { return memory_; }
    D3D11_USAGE usage() const override { return desc_.Usage; }
    const d3d11_device& owner() const override { return this->device(); }
    UINT cpu_access() const override { return desc_.CPUAccessFlags; }

private:
    Desc desc_;
    // Shared with views and context bindings, which keep it alive after this resource is released.
    std::shared_ptr<resource_memory> memory_;
};

using d3d11_buffer = d3d11_resource<ID3D11Buffer, D3D11_BUFFER_DESC, D3D11_RESOURCE_DIMENSION_BUFFER>;
using d3d11_texture_1d = d3d11_resource<ID3D11Texture1D, D3D11_TEXTURE1D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE1D>;
using d3d11_texture =
    d3d11_resource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE2D, IDXGIResource>;
using d3d11_texture_3d = d3d11_resource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE3D>;

} // namespace corvanta_d3d
