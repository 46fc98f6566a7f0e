// Linux stand-in of the Direct3D 11 interfaces the kit calls. Textures live in CPU memory; the immediate
// context carries out each command when it is called, so a copy is complete when CopyResource returns.
#pragma once

#include "d3dcommon.h"
#include "dxgi1_4.h"

#pragma GCC visibility push(default)

constexpr UINT D3D11_SDK_VERSION = 7;

enum D3D11_USAGE {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG {
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
};

enum D3D11_CPU_ACCESS_FLAG {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

enum D3D11_RESOURCE_MISC_FLAG {
    D3D11_RESOURCE_MISC_SHARED = 0x2,
};

enum D3D11_RESOURCE_DIMENSION {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

enum D3D11_MAP {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown {
    virtual void GetDevice(ID3D11Device** device) = 0;
};

struct ID3D11Resource : ID3D11DeviceChild {
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;
};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
    // Copies between resources of the same size, mip and array layout, sample count and format family;
    // any other pair is ignored, as the real runtime does.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                   const void* data, UINT row_pitch, UINT depth_pitch) = 0;
    // Only resources with CPU access (staging textures and textures created with CPU access flags).
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void Flush() = 0;
};

struct ID3D11Device : IUnknown {
    // A texture with D3D11_RESOURCE_MISC_SHARED must have one mip level and one sample.
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                    ID3D11Texture2D** texture) = 0;
    // Opens, in this process, a texture that any process shared through IDXGIResource::GetSharedHandle;
    // it shares its memory, so later copies into it are seen here. Only on a device of the same adapter.
    virtual HRESULT OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource) = 0;
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

CORVANTA_D3D_INTERFACE_ID(ID3D11DeviceChild, 0x2da23f9f, 0xf255, 0x406d, 0xa3, 0x26, 0x41, 0x13, 0xe8, 0x66, 0x10, 0x5e)
CORVANTA_D3D_INTERFACE_ID(ID3D11Resource, 0x197d4bab, 0xa707, 0x4390, 0x84, 0xca, 0x86, 0x22, 0x65, 0xb4, 0xc3, 0x8f)
CORVANTA_D3D_INTERFACE_ID(ID3D11Texture2D, 0xf6d5fb0b, 0x07d4, 0x4f70, 0x95, 0xda, 0x6a, 0xa7, 0x46, 0xa3, 0xf2, 0x1d)
CORVANTA_D3D_INTERFACE_ID(ID3D11DeviceContext, 0xd273a745, 0x38e2, 0x4179, 0x91, 0x6a, 0x41, 0x64, 0xc8, 0x03, 0x1a, 0x47)
CORVANTA_D3D_INTERFACE_ID(ID3D11Device, 0xe33f0936, 0xa6f6, 0x466a, 0x8f, 0x1d, 0x2b, 0xef, 0x3c, 0x8a, 0xbf, 0x58)

// With an adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN; without one, HARDWARE picks adapter 0.
extern "C" HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                                     UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                                     UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* chosen_level,
                                     ID3D11DeviceContext** context);

#pragma GCC visibility pop
