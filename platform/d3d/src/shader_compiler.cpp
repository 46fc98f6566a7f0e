/*
 * Hands out blobs of bytes, and stands in for D3DCompile without compiling any HLSL. The
 * fingerprint of the source, together with the entry point and target, picks a C++ twin. The
 * returned code blob holds only the byte code that names that twin.
 */
#include "shader_compiler.h"

#include "shader_twins.h"

#include <cstdio>
#include <string>

#include <d3dcompiler.h>

namespace corvanta_d3d {

HRESULT d3d_blob::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D10Blob>(riid, static_cast<ID3D10Blob*>(this), out) ? S_OK : no_interface(out);
}

ID3DBlob* make_blob(std::vector<std::byte> bytes)
{
    return make_object<d3d_blob>(std::move(bytes)).detach();
}

ID3DBlob* make_text_blob(std::string_view text)
{
    // One byte more than the text, value-initialised to zero, so the blob ends in the NUL that
    // compiler messages carry.
    std::vector<std::byte> bytes(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<std::byte>(text[i]);
    }
    return make_blob(std::move(bytes));
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

extern "C" HRESULT D3DCompile(LPCVOID source, SIZE_T source_size, LPCSTR source_name, const D3D_SHADER_MACRO* defines,
                              ID3DInclude* include, LPCSTR entry_point, LPCSTR target, UINT, UINT, ID3DBlob** code,
                              ID3DBlob** error_messages)
{
    // Both outputs are cleared before any check, so every failure returns with null blobs.
    if (code) {
        *code = nullptr;
    }
    if (error_messages) {
        *error_messages = nullptr;
    }
    const auto refuse = [&](const std::string& text) {
        if (error_messages) {
            *error_messages = make_text_blob((source_name ? source_name : "memory") + std::string(": ") + text);
        }
        return E_FAIL;
    };
    if (!source || !entry_point || !target || !code) {
        return E_INVALIDARG;
    }
    // A defines array whose first entry has a null Name is an empty list and passes; the two flag
    // arguments are ignored.
    if ((defines && defines->Name) || include) {
        return refuse("the stand-in compiles sources without defines or include handlers");
    }
    const auto fingerprint = source_fingerprint({static_cast<const char*>(source), source_size});
    const auto* twin = find_twin(fingerprint, entry_point, target);
    if (!twin) {
        // snprintf cuts a longer message at 199 characters.
        char text[200];
        std::snprintf(text, sizeof text, "no C++ twin for this shader (fingerprint 0x%016llx, entry point \"%s\", target \"%s\")",
                      static_cast<unsigned long long>(fingerprint), entry_point, target);
        return refuse(text);
    }
    *code = make_blob(byte_code_of(*twin));
    return S_OK;
}
