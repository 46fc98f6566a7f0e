// Direct3D 12 drawing in the stand-in: it refuses pipelines and commands a real runtime would refuse,
// reads descriptor tables when the queue runs the draw, and counts the vertex buffer, found by its
// address, among the resources the draw uses: in a state that holds vertex reads, kept until a fence.
#include "helper/color_shaders.h"
#include "helper/d3d12_transition.h"
#include "testing/d3d/d3d_fixtures.h"

#include <d3d_standin_gpu.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

namespace corvanta::testing {
namespace {

using helper::dx12_pixel_shader_source;
using helper::dx12_vertex_shader_source;

// Direct3D 12: a root signature and pipeline state made the way the helper makes them, to be spoilt.
class standin_pipeline_12 : public ::testing::Test {
protected:
    // Compiles the helper's Direct3D 12 shaders and fills `root` with two parameters: four root
    // constants for the vertex stage and a one-SRV table for the pixel stage, plus a single static
    // point sampler with clamp addressing. Tests change `root`, `parameters` or `range` after this
    // and before calling make_root to spoil one piece.
    void SetUp() override
    {
        compile_shader(dx12_vertex_shader_source, "main", "vs_5_0", vs_code);
        compile_shader(dx12_pixel_shader_source, "main", "ps_5_0", ps_code);
        parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        // ShaderRegister 0, space 0, four 32-bit values: b0 holds the four floats that record_draw
        // sets as the scale.
        parameters[0].Constants = {0, 0, 4};
        parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // The table points at the member `range`, so the pointer stays valid for every make_root
        // call. An edit to `range` also reaches the next serialisation.
        parameters[1].DescriptorTable = {1, &range};
        parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
        sampler.MaxLOD = FLT_MAX;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        // Two parameters and one static sampler. The input-assembler flag is needed because the
        // pipeline reads vertices through an input layout.
        root = {2, parameters, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    }

    // Serialises the current `root` and creates a root signature from the blob only when
    // serialisation succeeded. `result` holds the result of the last step that ran, and the
    // returned pointer stays empty on any failure. The serializer's messages are copied into
    // `errors` when both are present.
    com_ptr<ID3D12RootSignature> make_root(HRESULT& result, std::string* errors = nullptr)
    {
        com_ptr<ID3DBlob> blob, messages;
        result = D3D12SerializeRootSignature(&root, D3D_ROOT_SIGNATURE_VERSION_1, blob.put(), messages.put());
        if (errors && messages) {
            *errors = static_cast<const char*>(messages->GetBufferPointer());
        }
        com_ptr<ID3D12RootSignature> made;
        if (SUCCEEDED(result)) {
            result = d3d.device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                      IID_PPV_ARGS(made.put()));
        }
        return made;
    }

    // Returns a desc that the tests expect to be accepted: one POSITION element, one B5G6R5
    // target, back-face culling, no blending and all channels written. Tests copy it and change
    // one field.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pipeline_desc(ID3D12RootSignature* signature)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = signature;
        desc.VS = {vs_code->GetBufferPointer(), vs_code->GetBufferSize()};
        desc.PS = {ps_code->GetBufferPointer(), ps_code->GetBufferSize()};
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        desc.SampleMask = 0xffffffffu;
        desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.InputLayout = {&element, 1};
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        // B5G6R5 matches the 8x8 target that standin_draw_12 creates.
        desc.RTVFormats[0] = DXGI_FORMAT_B5G6R5_UNORM;
        desc.SampleDesc = {1, 0};
        return desc;
    }

    d3d12_setup d3d;
    com_ptr<ID3DBlob> vs_code, ps_code;
    // One SRV at t0 in space 0, starting at offset 0 of the table.
    D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER parameters[2]{};
    D3D12_STATIC_SAMPLER_DESC sampler{};
    D3D12_ROOT_SIGNATURE_DESC root{};
    // POSITION is two floats from slot 0 at byte 0. This is the layout of the corners that
    // vertex_buffer writes.
    D3D12_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
};

// The base desc is accepted. Each copy then differs in one field and is expected to fail with
// E_INVALIDARG: no input layout, blending on, or pixel-shader bytecode in the vertex slot.
TEST_F(standin_pipeline_12, refuses_what_does_not_serve_the_shaders)
{
    HRESULT result = E_FAIL;
    auto signature = make_root(result);
    ASSERT_EQ(result, S_OK);
    com_ptr<ID3D12PipelineState> state;
    auto desc = pipeline_desc(signature.get());
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(state.put())), S_OK);

    auto no_layout = desc;
    no_layout.InputLayout = {};
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&no_layout, IID_PPV_ARGS(state.put())), E_INVALIDARG);
    auto blended = desc;
    blended.BlendState.RenderTarget[0].BlendEnable = TRUE;
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&blended, IID_PPV_ARGS(state.put())), E_INVALIDARG);
    auto swapped = desc;
    swapped.VS = desc.PS; // a pixel shader where the vertex shader goes
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&swapped, IID_PPV_ARGS(state.put())), E_INVALIDARG);

    // Without root constants at b0 the vertex shader has no PosScale.
    root.NumParameters = 1;
    // Only the descriptor table remains, now as parameter 0. The root signature itself is still
    // created, but a pipeline built on it is refused.
    root.pParameters = &parameters[1];
    auto no_constants = make_root(result);
    ASSERT_EQ(result, S_OK);
    desc.pRootSignature = no_constants.get();
    EXPECT_EQ(d3d.device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(state.put())), E_INVALIDARG);

    std::string errors;
    // A range of ~0u descriptors is expected to fail serialisation with E_INVALIDARG and an error
    // message. The parameter count and pointer are put back first, so only the range differs.
    range.NumDescriptors = ~0u;
    root.NumParameters = 2;
    root.pParameters = parameters;
    make_root(result, &errors);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_FALSE(errors.empty());
}

// Each recording is expected to fail at Close rather than at the call that held the bad input. The
// list is Reset on the same allocator between cases.
TEST_F(standin_pipeline_12, lists_with_unknown_handles_or_addresses_do_not_close)
{
    d3d12_lists lists(d3d);
    auto list = lists.open();
    // No descriptor heap created in this test holds this handle value.
    const D3D12_CPU_DESCRIPTOR_HANDLE nowhere{0x1000};
    list->OMSetRenderTargets(1, &nowhere, FALSE, nullptr);
    EXPECT_EQ(list->Close(), E_INVALIDARG);

    ASSERT_EQ(list->Reset(lists.allocator(), nullptr), S_OK);
    // Address 0x1234, 32 bytes, stride 8: no resource created here lives at that address.
    const D3D12_VERTEX_BUFFER_VIEW stray{0x1234, 32, 8};
    list->IASetVertexBuffers(0, 1, &stray);
    EXPECT_EQ(list->Close(), E_INVALIDARG);

    // A draw without a pipeline is refused too.
    ASSERT_EQ(list->Reset(lists.allocator(), nullptr), S_OK);
    list->DrawInstanced(4, 1, 0, 0);
    EXPECT_EQ(list->Close(), E_INVALIDARG);
}

// The helper's draw of a texture into an 8x8 target, reading the vertex buffer a test chooses.
class standin_draw_12 : public standin_pipeline_12 {
protected:
    // Adds a working root signature and pipeline, an all-zero 8x8 B5G6R5 target and an 8x8 RGBA
    // source. It also creates a non-visible RTV heap and a shader-visible SRV heap, each with one
    // view at its start.
    void SetUp() override
    {
        standin_pipeline_12::SetUp();
        auto* device = d3d.device();
        HRESULT result = E_FAIL;
        signature = make_root(result);
        ASSERT_EQ(result, S_OK);
        const auto desc = pipeline_desc(signature.get());
        ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(pipeline.put())), S_OK);
        // B5G6R5 uses two bytes per pixel, so 8 * 8 * 2 = 128 zero bytes.
        target = d3d.make_texture(8, 8, DXGI_FORMAT_B5G6R5_UNORM, std::vector<std::byte>(8 * 8 * 2));
        source = d3d.make_texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, make_pattern(8, 8, 4, 1));
        const D3D12_DESCRIPTOR_HEAP_DESC target_desc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                                     0};
        const D3D12_DESCRIPTOR_HEAP_DESC source_desc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                                     D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_EQ(device->CreateDescriptorHeap(&target_desc, IID_PPV_ARGS(target_heap.put())), S_OK);
        ASSERT_EQ(device->CreateDescriptorHeap(&source_desc, IID_PPV_ARGS(source_heap.put())), S_OK);
        device->CreateRenderTargetView(target.get(), nullptr, target_heap->GetCPUDescriptorHandleForHeapStart());
        device->CreateShaderResourceView(source.get(), nullptr, source_heap->GetCPUDescriptorHandleForHeapStart());
    }

    // A buffer of the four corners; only one in an upload heap is written.
    com_ptr<ID3D12Resource> vertex_buffer(D3D12_HEAP_TYPE heap_type, D3D12_RESOURCE_STATES state)
    {
        // Pairs (-1,-1), (-1,1), (1,-1), (1,1): as a triangle strip they cover the whole viewport.
        const float corners[] = {-1, -1, -1, 1, 1, -1, 1, 1};
        auto made = d3d.make_buffer(heap_type, sizeof corners, state);
        void* mapped = nullptr;
        // A default-heap buffer is not mapped and stays unwritten. The tests that use one check
        // only Close results and device removal, not pixels.
        if (heap_type == D3D12_HEAP_TYPE_UPLOAD && SUCCEEDED(made->Map(0, nullptr, &mapped))) {
            std::memcpy(mapped, corners, sizeof corners);
        }
        return made;
    }

    // A list drawing from `vertices`, and its Close's result.
    com_ptr<ID3D12GraphicsCommandList> record_draw(ID3D12Resource* vertices, HRESULT& closed)
    {
        // The source heap is bound before the table handle that points into it, and the root
        // signature before the root constants and table.
        auto list = lists.open(pipeline.get());
        list->SetGraphicsRootSignature(signature.get());
        ID3D12DescriptorHeap* heaps[] = {source_heap.get()};
        list->SetDescriptorHeaps(1, heaps);
        const float scale[4] = {1, 1, 1, 1};
        list->SetGraphicsRoot32BitConstants(0, 4, scale, 0);
        list->SetGraphicsRootDescriptorTable(1, source_heap->GetGPUDescriptorHandleForHeapStart());
        const D3D12_VIEWPORT viewport{0, 0, 8, 8, 0, 1};
        list->RSSetViewports(1, &viewport);
        // The target goes from COMMON to RENDER_TARGET for the draw and back again. This way every
        // draw starts from COMMON, including the second run in a test.
        const auto to_target =
            helper::transition(target.get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET);
        list->ResourceBarrier(1, &to_target);
        const auto target_view = target_heap->GetCPUDescriptorHandleForHeapStart();
        list->OMSetRenderTargets(1, &target_view, FALSE, nullptr);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        // The view covers the whole buffer, 8 floats = 32 bytes, with a stride of 2 floats = 8
        // bytes. That gives the four vertices the draw asks for.
        const D3D12_VERTEX_BUFFER_VIEW view{vertices->GetGPUVirtualAddress(), 8 * sizeof(float), 2 * sizeof(float)};
        list->IASetVertexBuffers(0, 1, &view);
        list->DrawInstanced(4, 1, 0, 0);
        const auto to_common =
            helper::transition(target.get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COMMON);
        list->ResourceBarrier(1, &to_common);
        // The list is returned even when Close fails; the caller decides whether to submit it.
        closed = list->Close();
        return list;
    }

    com_ptr<ID3D12RootSignature> signature;
    com_ptr<ID3D12PipelineState> pipeline;
    com_ptr<ID3D12Resource> target, source;
    com_ptr<ID3D12DescriptorHeap> target_heap, source_heap;
    // Declared after the base class's `d3d`, which is therefore constructed before this member
    // uses it.
    d3d12_lists lists{d3d};
};

// An upload buffer in GENERIC_READ and a default buffer created in COMMON are expected to close. A
// default buffer left in COPY_DEST is expected to be refused. Each successful list is submitted
// and waited for, so the second draw sees the state left by the first.
TEST_F(standin_draw_12, a_vertex_buffer_must_be_in_a_state_that_holds_vertex_reads)
{
    struct buffer_case {
        const char* what;
        D3D12_HEAP_TYPE heap;
        D3D12_RESOURCE_STATES created;
        HRESULT closed;
    };
    const buffer_case cases[] = {
        {"in an upload heap, in GENERIC_READ", D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ, S_OK},
        {"promoted from COMMON", D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COMMON, S_OK},
        {"left a copy destination", D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COPY_DEST, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vertices = vertex_buffer(c.heap, c.created);
        // The second draw finds the buffer in the state the first execution left.
        for (int run = 0; run < 2; ++run) {
            HRESULT closed = E_FAIL;
            auto list = record_draw(vertices.get(), closed);
            EXPECT_EQ(closed, c.closed) << "draw " << run;
            // A list that failed to close is never submitted.
            if (SUCCEEDED(closed)) {
                lists.submit(list.get());
                lists.wait_for_queue();
            }
        }
    }
    EXPECT_EQ(d3d.device()->GetDeviceRemovedReason(), S_OK);
}

// Releasing the buffer after wait_for_queue keeps the device. Releasing it while a submitted draw
// has not yet run is expected to remove the device with DXGI_ERROR_DEVICE_HUNG.
TEST_F(standin_draw_12, a_vertex_buffer_released_while_a_queued_draw_reads_it_removes_the_device)
{
    HRESULT closed = E_FAIL;
    auto drawn = vertex_buffer(D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ);
    auto list = record_draw(drawn.get(), closed);
    ASSERT_EQ(closed, S_OK);
    lists.submit(list.get());
    lists.wait_for_queue();
    drawn.reset();
    EXPECT_EQ(d3d.device()->GetDeviceRemovedReason(), S_OK) << "released once a fence shows the draw done";

    auto queued = vertex_buffer(D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ);
    list = record_draw(queued.get(), closed);
    ASSERT_EQ(closed, S_OK);
    // With the queues held, the submitted draw has not run when the buffer is released just after.
    corvanta_d3d_hold_queues(true); // a GPU still busy with earlier frames
    lists.submit(list.get());
    queued.reset();
    corvanta_d3d_hold_queues(false);
    lists.wait_for_queue();
    EXPECT_EQ(d3d.device()->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG)
        << "released while the draw waits for the GPU";
}

} // namespace
} // namespace corvanta::testing
