// Linux stand-in of the Direct3D 11 interfaces the kit calls. Resources live in CPU memory; the immediate
// context carries out each command when it is called, so a copy or a draw is complete when it returns.
// A draw runs the C++ twins of the shaders it is given (d3dcompiler.h) over the bound state.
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
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
};

enum D3D11_CPU_ACCESS_FLAG {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

enum D3D11_RESOURCE_MISC_FLAG {
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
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

enum D3D11_FORMAT_SUPPORT {
    D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20,
    D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000,
    D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE = 0x40000,
};

enum D3D11_INPUT_CLASSIFICATION {
    D3D11_INPUT_PER_VERTEX_DATA = 0,
};

// Anisotropic filtering samples the most detailed level bilinearly in the stand-in.
enum D3D11_FILTER {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
};

enum D3D11_TEXTURE_ADDRESS_MODE {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
};

enum D3D11_COMPARISON_FUNC {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_ALWAYS = 8,
};

using D3D11_PRIMITIVE_TOPOLOGY = D3D_PRIMITIVE_TOPOLOGY;
using D3D11_SRV_DIMENSION = D3D_SRV_DIMENSION;

struct D3D11_BUFFER_DESC {
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_TEXTURE1D_DESC {
    UINT Width;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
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

struct D3D11_TEXTURE3D_DESC {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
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

struct D3D11_INPUT_ELEMENT_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    FLOAT MaxLOD;
};

struct D3D11_VIEWPORT {
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D11_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};

// Views of 2D textures only.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union {
        D3D11_TEX2D_SRV Texture2D;
    };
};

// Render-target views are made without a description (the whole first level of a 2D texture).
struct D3D11_RENDER_TARGET_VIEW_DESC;
struct ID3D11DepthStencilView;
struct ID3D11ClassLinkage;
struct ID3D11ClassInstance;

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown {
    virtual void GetDevice(ID3D11Device** device) = 0;
};

struct ID3D11Resource : ID3D11DeviceChild {
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;
};

struct ID3D11Buffer : ID3D11Resource {
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};

struct ID3D11Texture1D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE1D_DESC* desc) = 0;
};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

struct ID3D11Texture3D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;
};

struct ID3D11View : ID3D11DeviceChild {};
struct ID3D11RenderTargetView : ID3D11View {};
struct ID3D11ShaderResourceView : ID3D11View {};
struct ID3D11VertexShader : ID3D11DeviceChild {};
struct ID3D11PixelShader : ID3D11DeviceChild {};
struct ID3D11InputLayout : ID3D11DeviceChild {};
struct ID3D11SamplerState : ID3D11DeviceChild {};

struct ID3D11DeviceContext : ID3D11DeviceChild {
    // Copies between resources of the same kind, size, mip and array layout, sample count and format
    // family; any other pair is ignored, as the real runtime does.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                   const void* data, UINT row_pitch, UINT depth_pitch) = 0;
    // Only resources with CPU access (staging textures and textures created with CPU access flags).
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void Flush() = 0;
    // Averages the samples of a multisampled subresource into a single-sample DEFAULT one of the same
    // size and device. `format` is typed and resolvable: both resources of that format, or one typed as
    // `format` and the other of its typeless family, or both of one typeless format of its family. Any
    // other call is ignored, as the real runtime does.
    virtual void ResolveSubresource(ID3D11Resource* destination, UINT destination_subresource,
                                    ID3D11Resource* source, UINT source_subresource, DXGI_FORMAT format) = 0;

    // Pipeline state: one vertex buffer, the vertex shader's constant buffer 0, the pixel shader's
    // texture 0 and sampler 0, one viewport and one render target are what a draw reads.
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    virtual void VSSetConstantBuffers(UINT start_slot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    virtual void PSSetShaderResources(UINT start_slot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(UINT start_slot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depth_view) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) = 0;
    // Back faces (counter-clockwise on screen) are culled, as with the default rasteriser state.
    virtual void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT start_instance) = 0;
    virtual void ClearState() = 0;
};

struct ID3D11Device : IUnknown {
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                 ID3D11Buffer** buffer) = 0;
    virtual HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                    ID3D11Texture1D** texture) = 0;
    // A texture with D3D11_RESOURCE_MISC_SHARED must have one mip level and one sample.
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                    ID3D11Texture2D** texture) = 0;
    virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial_data,
                                    ID3D11Texture3D** texture) = 0;
    // Of a 2D texture bound as shader resource, from its most detailed level, in a format the stand-in
    // can sample.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    // Of a 2D texture bound as render target; the description must be null.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    // The elements must give what the vertex shader's twin reads.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byte_code,
                                      SIZE_T byte_code_size, ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateVertexShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* byte_code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                      ID3D11PixelShader** shader) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) = 0;
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) = 0;
    // Opens, in this process, a texture that any process shared through IDXGIResource::GetSharedHandle;
    // it shares its memory, so later copies into it are seen here. Only on a device of the same adapter.
    virtual HRESULT OpenSharedResource(HANDLE shared_handle, REFIID riid, void** resource) = 0;
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

CORVANTA_D3D_INTERFACE_ID(ID3D11DeviceChild, 0x2da23f9f, 0xf255, 0x406d, 0xa3, 0x26, 0x41, 0x13, 0xe8, 0x66, 0x10, 0x5e)
CORVANTA_D3D_INTERFACE_ID(ID3D11Resource, 0x197d4bab, 0xa707, 0x4390, 0x84, 0xca, 0x86, 0x22, 0x65, 0xb4, 0xc3, 0x8f)
CORVANTA_D3D_INTERFACE_ID(ID3D11Buffer, 0x8395d77e, 0x6da6, 0x4bff, 0x95, 0xf9, 0x56, 0x90, 0xf2, 0xce, 0xfd, 0x3d)
CORVANTA_D3D_INTERFACE_ID(ID3D11Texture1D, 0x5d33b942, 0xb8cb, 0x422c, 0xa9, 0x21, 0x74, 0x1b, 0x1a, 0x73, 0x00, 0xfb)
CORVANTA_D3D_INTERFACE_ID(ID3D11Texture2D, 0xf6d5fb0b, 0x07d4, 0x4f70, 0x95, 0xda, 0x6a, 0xa7, 0x46, 0xa3, 0xf2, 0x1d)
CORVANTA_D3D_INTERFACE_ID(ID3D11Texture3D, 0x0ff0a8c4, 0xf3f9, 0x430e, 0xa8, 0xba, 0xbe, 0xb6, 0x87, 0xbc, 0x85, 0x48)
CORVANTA_D3D_INTERFACE_ID(ID3D11View, 0x4b43b2dc, 0x72ac, 0x4e1f, 0xb8, 0x0e, 0x1e, 0x99, 0x35, 0x9a, 0x45, 0x15)
CORVANTA_D3D_INTERFACE_ID(ID3D11RenderTargetView, 0x93d542f5, 0xf4e9, 0x44f7, 0xb9, 0xb2, 0xe3, 0xec, 0x3f, 0x02, 0x6f, 0xc0)
CORVANTA_D3D_INTERFACE_ID(ID3D11ShaderResourceView, 0xf3ab15ff, 0x0a3d, 0x465e, 0xa7, 0x5c, 0xbc, 0x6b, 0x41, 0x7c, 0xc8, 0x0b)
CORVANTA_D3D_INTERFACE_ID(ID3D11VertexShader, 0xf5ae0f1a, 0xc31c, 0x4345, 0x84, 0x80, 0x41, 0xc7, 0x18, 0x8d, 0x02, 0x01)
CORVANTA_D3D_INTERFACE_ID(ID3D11PixelShader, 0x8f8ee283, 0x62ae, 0x43f1, 0xb4, 0xfb, 0x62, 0x4a, 0x48, 0xd8, 0x16, 0x89)
CORVANTA_D3D_INTERFACE_ID(ID3D11InputLayout, 0x7137d654, 0xeb5c, 0x481f, 0xaa, 0xf8, 0x3f, 0xf6, 0x7b, 0x59, 0x1c, 0xc1)
CORVANTA_D3D_INTERFACE_ID(ID3D11SamplerState, 0xfb2248b8, 0xfeb8, 0x4c3d, 0xb3, 0x94, 0x78, 0xee, 0x2a, 0xfe, 0xc2, 0xfb)
CORVANTA_D3D_INTERFACE_ID(ID3D11DeviceContext, 0xd273a745, 0x38e2, 0x4179, 0x91, 0x6a, 0x41, 0x64, 0xc8, 0x03, 0x1a, 0x47)
CORVANTA_D3D_INTERFACE_ID(ID3D11Device, 0xe33f0936, 0xa6f6, 0x466a, 0x8f, 0x1d, 0x2b, 0xef, 0x3c, 0x8a, 0xbf, 0x58)

// With an adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN; without one, HARDWARE picks adapter 0.
extern "C" HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software,
                                     UINT flags, const D3D_FEATURE_LEVEL* feature_levels, UINT level_count,
                                     UINT sdk_version, ID3D11Device** device, D3D_FEATURE_LEVEL* chosen_level,
                                     ID3D11DeviceContext** context);

#pragma GCC visibility pop
