// Each of the helper's four shaders compiles at the entry point and target its renderer gives it, with
// the flags that renderer passes.
#include "helper/color_shaders.h"
#include "platform/com_ptr.h"

#include <d3dcompiler.h>
#include <gtest/gtest.h>

#include <string>

namespace corvanta::helper {
namespace {

// One compile setup per shader: its source text, the function compiled as the entry point, the
// shader-model target, and the D3DCompile flags its renderer uses.
struct shader_case {
    const char* name;
    std::string_view source;
    const char* entry_point;
    const char* target;
    UINT flags;
};

TEST(helper_shaders, compile_at_their_entry_points_and_targets)
{
    const shader_case cases[] = {
        {"Direct3D 11 vertex", dx11_vertex_shader_source, "VS", "vs_4_0", D3DCOMPILE_ENABLE_STRICTNESS},
        {"Direct3D 11 pixel", dx11_pixel_shader_source, "PS", "ps_4_0", D3DCOMPILE_ENABLE_STRICTNESS},
        {"Direct3D 12 vertex", dx12_vertex_shader_source, "main", "vs_5_0", 0},
        {"Direct3D 12 pixel", dx12_pixel_shader_source, "main", "ps_5_0", 0},
    };
    for (const auto& shader : cases) {
        com_ptr<ID3DBlob> code;
        com_ptr<ID3DBlob> errors;
        // No source name, macros or include handler are passed, so each source has to compile on
        // its own text alone.
        const HRESULT result = D3DCompile(shader.source.data(), shader.source.size(), nullptr, nullptr, nullptr,
                                          shader.entry_point, shader.target, shader.flags, 0, code.put(),
                                          errors.put());
        // The error blob's size bounds the copy, so the text needs no terminator; when no error
        // blob comes back, the message is empty.
        const std::string messages =
            errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()) : "";
        // EXPECT rather than ASSERT, so that a failing shader still lets the remaining shaders
        // compile and report; the compiler's own messages explain the failure.
        EXPECT_EQ(result, S_OK) << shader.name << ": " << messages;
        // ASSERT ends the test here, because the next check dereferences code.
        ASSERT_TRUE(code) << shader.name;
        EXPECT_GT(code->GetBufferSize(), 0u) << shader.name;
    }
}

} // namespace
} // namespace corvanta::helper
