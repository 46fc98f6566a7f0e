// Linux stand-in of the DXGI interfaces the kit calls: formats, adapter enumeration and look-up, the
// adapter of a Direct3D 11 device and the shared handle of a Direct3D 11 resource.
#pragma once

#include "d3d_standin_base.h"

#pragma GCC visibility push(default)

enum DXGI_FORMAT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006u);
constexpr HRESULT DXGI_ERROR_NAME_ALREADY_EXISTS = static_cast<HRESULT>(0x887A002Cu);

struct IDXGIObject : IUnknown {};

struct IDXGIAdapter : IDXGIObject {};

struct IDXGIAdapter1 : IDXGIAdapter {
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
};

struct IDXGIFactory1 : IDXGIObject {
    // DXGI_ERROR_NOT_FOUND past the last adapter.
    virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};

struct IDXGIFactory4 : IDXGIFactory1 {
    // The adapter with this LUID as the interface `riid` names; DXGI_ERROR_NOT_FOUND when no adapter has it.
    virtual HRESULT EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) = 0;
};

// What a Direct3D 11 device answers besides ID3D11Device.
struct IDXGIDevice : IDXGIObject {
    // The adapter the device was made on.
    virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
};

struct IDXGIResource : IDXGIObject {
    // A process-independent value that Direct3D 11's OpenSharedResource takes; only for a texture
    // created with D3D11_RESOURCE_MISC_SHARED. It is not a kernel handle and is never closed.
    virtual HRESULT GetSharedHandle(HANDLE* shared_handle) = 0;
};

CORVANTA_D3D_INTERFACE_ID(IDXGIObject, 0x9a8cb190, 0x0f16, 0x45b5, 0x97, 0x87, 0x0b, 0xe7, 0xf6, 0x54, 0x5a, 0x96)
CORVANTA_D3D_INTERFACE_ID(IDXGIAdapter, 0x09cde717, 0x418a, 0x4733, 0x82, 0x93, 0x34, 0xa9, 0x1d, 0x1d, 0x40, 0x64)
CORVANTA_D3D_INTERFACE_ID(IDXGIAdapter1, 0xcbded804, 0x6548, 0x472c, 0x8d, 0x8f, 0x2d, 0xeb, 0x77, 0x7c, 0x4b, 0x7f)
CORVANTA_D3D_INTERFACE_ID(IDXGIFactory1, 0x85f9d7c5, 0x52e4, 0x4492, 0xba, 0xb1, 0x02, 0x38, 0xa7, 0x4c, 0x93, 0x74)
CORVANTA_D3D_INTERFACE_ID(IDXGIFactory4, 0x6e1f03d2, 0x4b7a, 0x4c19, 0x9e, 0x58, 0x31, 0x0a, 0xd4, 0x72, 0xc6, 0x0b)
CORVANTA_D3D_INTERFACE_ID(IDXGIDevice, 0x2c9b7e41, 0x8d03, 0x4f6e, 0xa1, 0x27, 0x5b, 0xe0, 0x93, 0x4d, 0x18, 0x76)
CORVANTA_D3D_INTERFACE_ID(IDXGIResource, 0x5d540a6c, 0xb67f, 0x4556, 0xa7, 0xbe, 0x91, 0x1d, 0x0d, 0x1c, 0xbf, 0x89)

// The stand-in machine has three adapters, so that a choice by DeviceId or LUID is visible: index 0 is
// the default one that a device made without an adapter uses; 1 and 2 are two cards of one model (the
// same DeviceId), which only their LUIDs tell apart.
extern "C" HRESULT CreateDXGIFactory1(REFIID riid, void** factory);

#pragma GCC visibility pop
