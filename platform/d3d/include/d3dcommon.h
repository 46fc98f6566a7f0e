// Linux stand-in: the names that Direct3D 11, Direct3D 12 and the shader compiler share.
#pragma once

#include "d3d_standin_base.h"

#pragma GCC visibility push(default)

enum D3D_DRIVER_TYPE {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
};

enum D3D_FEATURE_LEVEL {
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
};

// The stand-in rasterises triangle lists and strips.
enum D3D_PRIMITIVE_TOPOLOGY {
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
};

enum D3D_SRV_DIMENSION {
    D3D_SRV_DIMENSION_UNKNOWN = 0,
    D3D_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_UNKNOWN = D3D_SRV_DIMENSION_UNKNOWN,
    D3D11_SRV_DIMENSION_TEXTURE2D = D3D_SRV_DIMENSION_TEXTURE2D,
};

struct D3D_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// Include handlers are not supported by the stand-in's compiler: only null is ever passed.
struct ID3DInclude;

// Bytes handed out by the shader compiler and the root-signature serialiser.
struct ID3D10Blob : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};
using ID3DBlob = ID3D10Blob;

CORVANTA_D3D_INTERFACE_ID(ID3D10Blob, 0x9b266d7c, 0x05eb, 0x4b14, 0xba, 0x70, 0xf7, 0x6e, 0xe7, 0x51, 0xef, 0xea)

#pragma GCC visibility pop
