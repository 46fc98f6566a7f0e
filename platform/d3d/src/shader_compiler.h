// The blobs the compiler and the root-signature serialiser hand out.
#pragma once

#include "com_object.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include <d3dcommon.h>

namespace corvanta_d3d {

class d3d_blob final : public com_object<ID3D10Blob> {
public:
    explicit d3d_blob(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    LPVOID GetBufferPointer() override { return bytes_.data(); }
    SIZE_T GetBufferSize() override { return bytes_.size(); }

private:
    std::vector<std::byte> bytes_;
};

ID3DBlob* make_blob(std::vector<std::byte> bytes);
// A message as compiler errors come: NUL-terminated text.
ID3DBlob* make_text_blob(std::string_view text);

} // namespace corvanta_d3d
