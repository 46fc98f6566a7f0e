// Direct3D 11 views, shaders, input layouts and sampler states of the stand-in. Each keeps what a draw
// needs as plain values (and its resource's memory), which the context copies when it is bound.
#pragma once

#include "d3d11_objects.h"

namespace corvanta_d3d {

// A view of the first (render target) or all (shader resource) levels of a 2D texture, as one format.
template <class Interface>
class d3d11_view final : public d3d11_child<Interface> {
public:
    d3d11_view(com_ptr<d3d11_device> device, com_ptr<ID3D11Resource> resource, std::shared_ptr<resource_memory> memory,
               DXGI_FORMAT format)
        : d3d11_child<Interface>(std::move(device)), resource_(std::move(resource)), memory_(std::move(memory)),
          format_(format)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        return offer<IUnknown, ID3D11DeviceChild, ID3D11View, Interface>(riid, static_cast<Interface*>(this), out)
                   ? S_OK
                   : no_interface(out);
    }

    const std::shared_ptr<resource_memory>& memory() const { return memory_; }
    DXGI_FORMAT format() const { return format_; }

private:
    com_ptr<ID3D11Resource> resource_; // a view keeps its resource, as on Windows
    std::shared_ptr<resource_memory> memory_;
    DXGI_FORMAT format_;
};

using d3d11_render_target_view = d3d11_view<ID3D11RenderTargetView>;
using d3d11_shader_resource_view = d3d11_view<ID3D11ShaderResourceView>;

template <class Interface>
class d3d11_shader final : public d3d11_child<Interface> {
public:
    d3d11_shader(com_ptr<d3d11_device> device, const shader_twin& twin)
        : d3d11_child<Interface>(std::move(device)), twin_(twin)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        return offer<IUnknown, ID3D11DeviceChild, Interface>(riid, static_cast<Interface*>(this), out)
                   ? S_OK
                   : no_interface(out);
    }

    const shader_twin& twin() const { return twin_; }

private:
    const shader_twin& twin_;
};

using d3d11_vertex_shader = d3d11_shader<ID3D11VertexShader>;
using d3d11_pixel_shader = d3d11_shader<ID3D11PixelShader>;

class d3d11_input_layout final : public d3d11_child<ID3D11InputLayout> {
public:
    d3d11_input_layout(com_ptr<d3d11_device> device, const shader_twin& shader, DXGI_FORMAT format, UINT offset)
        : d3d11_child(std::move(device)), shader_(shader), format_(format), offset_(offset)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;

    const shader_twin& shader() const { return shader_; }
    DXGI_FORMAT format() const { return format_; }
    UINT offset() const { return offset_; }

private:
    const shader_twin& shader_;
    DXGI_FORMAT format_;
    UINT offset_;
};

class d3d11_sampler final : public d3d11_child<ID3D11SamplerState> {
public:
    d3d11_sampler(com_ptr<d3d11_device> device, const sampler_settings& settings)
        : d3d11_child(std::move(device)), settings_(settings)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    const sampler_settings& settings() const { return settings_; }

private:
    sampler_settings settings_;
};

} // namespace corvanta_d3d
