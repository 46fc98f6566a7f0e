// Linux stand-in of the HLSL compiler. It does not translate HLSL: it recognises the project's own
// shaders by their source text (white space aside) and hands out byte code naming the C++ twin that a
// draw then runs. Any other source fails to compile, with an error text giving the source's fingerprint,
// so a shader edited without its twin shows at once.
#pragma once

#include "d3dcommon.h"

#pragma GCC visibility push(default)

constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;

// Defines and include handlers must be null: the project's shaders use neither.
extern "C" HRESULT D3DCompile(LPCVOID source, SIZE_T source_size, LPCSTR source_name, const D3D_SHADER_MACRO* defines,
                              ID3DInclude* include, LPCSTR entry_point, LPCSTR target, UINT flags1, UINT flags2,
                              ID3DBlob** code, ID3DBlob** error_messages);

#pragma GCC visibility pop
