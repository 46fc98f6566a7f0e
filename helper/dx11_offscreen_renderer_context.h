// The "dx11" renderer: opens the game's back-buffer copy that the library shares by handle, converts it
// each tick into a packed YUV frame of the video size, keeps the frames in its ring with the key samples,
// and reads them back for the savers on a crash.
#pragma once

#include <array>
#include <memory>

#include <d3d11.h>

#include "helper/cpu_frame.h"
#include "helper/cpu_image.h"
#include "helper/frame_ring.h"
#include "helper/renderer_context.h"
#include "helper/renderer_errors.h"
#include "platform/com_ptr.h"

namespace corvanta::helper {

// The Direct3D renderers run until the library's block says otherwise; they have no reason of their own
// not to be ready.
bool renderer_is_always_ready();

class dx11_offscreen_renderer_context final : public renderer_context {
public:
    dx11_offscreen_renderer_context(std::uint64_t video_width, std::uint64_t video_height);
    ~dx11_offscreen_renderer_context() override;

    std::error_code initialize(std::shared_ptr<shared_memory_context> shared_memory, std::uint16_t fps,
                               std::uint16_t kps, std::uint16_t video_length, bool no_multithread_encoding,
                               std::string video_format) override;
    void shutdown() override;
    void stop() override { running = false; }
    std::error_code save_video(const std::wstring& crash_folder) override;
    std::error_code save_subtitle(const std::wstring& crash_folder) override;
    bool is_ready() override { return renderer_is_always_ready(); }
    std::error_code update(std::int64_t frame_slot) override;
    void sample_keys(std::int64_t time_ms) override;
    bool is_running() override { return running; }

    // The ring read back to CPU frames, oldest first; a slot whose read-back fails gives an empty frame.
    frame_list capture_frames();

private:
    std::error_code create_pipeline();
    std::error_code create_device();
    std::error_code create_target();
    // A texture of one compact frame: the draw's target and every ring slot.
    HRESULT create_frame_texture(UINT bind_flags, com_ptr<ID3D11Texture2D>& texture);
    std::error_code create_vertex_shader();
    std::error_code create_pixel_shader();
    std::error_code create_buffers_and_sampler();
    std::error_code open_shared_texture(com_ptr<ID3D11Texture2D>& texture, std::uint64_t& handle);
    std::error_code create_source_view(com_ptr<ID3D11Texture2D> texture, std::uint64_t handle);
    std::error_code refresh_source_texture();
    void bind_fixed_state();
    void store_frame(std::int64_t frame_slot);
    void release_resources();

    std::uint64_t width;
    std::uint64_t height;
    std::array<float, 4> clear_colour;
    com_ptr<ID3D11Device> device;
    com_ptr<ID3D11DeviceContext> immediate_context;
    com_ptr<ID3D11RenderTargetView> target_view;
    com_ptr<ID3D11Buffer> vertex_buffer;
    com_ptr<ID3D11VertexShader> vertex_shader;
    com_ptr<ID3D11PixelShader> pixel_shader;
    com_ptr<ID3D11InputLayout> input_layout;
    com_ptr<ID3D11Texture2D> source_texture;
    com_ptr<ID3D11ShaderResourceView> source_view;
    com_ptr<ID3D11SamplerState> sampler;
    com_ptr<ID3D11Texture2D> offscreen_target;
    com_ptr<ID3D11Buffer> constant_buffer;
    bool running = true;
    std::uint16_t fps = 0;
    bool no_multithread_encoding = false;
    std::string video_format;
    std::unique_ptr<frame_ring<ID3D11Texture2D>> ring;
    std::shared_ptr<shared_memory_context> shared_memory;
    // The handle the source was opened by: a texture the library shares anew replaces it even at the
    // same size.
    std::uint64_t source_handle = 0;
};

} // namespace corvanta::helper
