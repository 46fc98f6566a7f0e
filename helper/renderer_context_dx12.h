// The "dx12" renderer: opens the game's back-buffer copy that the library shares by name, records the
// colour conversion and the copy into its ring in one command list per tick, and reads the ring back for
// the savers on a crash.
#pragma once

#include <array>
#include <memory>

#include <d3d12.h>
#include <d3dcommon.h>

#include "helper/cpu_frame.h"
#include "helper/cpu_image.h"
#include "helper/frame_ring.h"
#include "helper/renderer_context.h"
#include "helper/renderer_errors.h"
#include "platform/com_ptr.h"

namespace corvanta::helper {

class texture_reader_d3d12;

class renderer_context_dx12 final : public renderer_context {
public:
    renderer_context_dx12(std::uint64_t video_width, std::uint64_t video_height);
    ~renderer_context_dx12() override;

    std::error_code initialize(std::shared_ptr<shared_memory_context> shared_memory, std::uint16_t fps,
                               std::uint16_t kps, std::uint16_t video_length, bool no_multithread_encoding,
                               std::string video_format) override;
    void shutdown() override;
    void stop() override;
    std::error_code save_video(const std::wstring& crash_folder) override;
    std::error_code save_subtitle(const std::wstring& crash_folder) override;
    bool is_ready() override;
    std::error_code update(std::int64_t frame_slot) override;
    void sample_keys(std::int64_t time_ms) override;
    bool is_running() override { return running; }

    // The ring read back to CPU frames, oldest first; a slot whose read-back fails gives an empty frame.
    frame_list capture_frames();

private:
    std::error_code create_pipeline();
    std::error_code create_device();
    std::error_code create_commands();
    std::error_code create_target_and_vertices();
    std::error_code create_root_signature();
    std::error_code create_vertex_shader();
    std::error_code create_pixel_shader();
    std::error_code create_pipeline_state();
    std::error_code open_initial_source();
    std::error_code open_shared_texture(com_ptr<ID3D12Resource>& texture, std::string& name);
    void set_source_texture(com_ptr<ID3D12Resource> texture, std::string name);
    std::error_code refresh_source_texture();
    std::error_code record_draw();
    void store_frame(std::int64_t frame_slot);
    HRESULT read_back_slot(texture_reader_d3d12& reader, ID3D12Resource* slot, cpu_image& image);
    // Blocks until the GPU has reached `value` of the fence.
    void wait_for_fence(UINT64 value);
    void release_device_objects();

    std::uint64_t width;
    std::uint64_t height;
    std::array<float, 4> clear_colour;
    std::array<float, 4> pos_scale{1.0f, 1.0f, 1.0f, 1.0f};
    com_ptr<ID3D12Device> device;
    com_ptr<ID3D12CommandAllocator> command_allocator;
    com_ptr<ID3D12CommandQueue> command_queue;
    com_ptr<ID3D12GraphicsCommandList> command_list;
    com_ptr<ID3D12Fence> fence;
    com_ptr<ID3DBlob> vertex_shader_code;
    com_ptr<ID3DBlob> pixel_shader_code;
    HANDLE fence_event = nullptr;
    UINT64 fence_value = 0;
    com_ptr<ID3D12Resource> vertex_buffer;
    com_ptr<ID3D12Resource> offscreen_target;
    com_ptr<ID3D12Resource> source_texture;
    com_ptr<ID3D12RootSignature> root_signature;
    com_ptr<ID3D12PipelineState> pipeline_state;
    com_ptr<ID3D12DescriptorHeap> target_heap;
    com_ptr<ID3D12DescriptorHeap> source_heap;
    bool running = true;
    std::uint16_t fps = 0;
    bool recording = true;
    bool key_recording = true;
    bool no_multithread_encoding = false;
    std::string video_format;
    std::unique_ptr<frame_ring<ID3D12Resource>> ring;
    std::shared_ptr<shared_memory_context> shared_memory;
    // The name the source was opened by: a texture the library shares anew replaces it even at the
    // same size.
    std::string source_name;
};

} // namespace corvanta::helper
