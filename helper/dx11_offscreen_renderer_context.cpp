/*
 * Runs the Direct3D 11 renderer's per-tick work and its crash saving. initialize checks the
 * settings, builds the frame ring and then the pipeline. Each update re-opens the library's shared
 * texture when its handle or size has changed, draws it through the colour-conversion shaders into
 * the offscreen target, and copies that target into a ring slot. sample_keys adds key states to
 * the same ring between frames. On a crash, save_video and save_subtitle read the ring back, and
 * shutdown drops the ring before the device whose textures it holds.
 */
#include "helper/dx11_offscreen_renderer_context.h"

#include "helper/d3d_renderer_support.h"
#include "helper/log.h"
#include "helper/shared_memory_context.h"
#include "helper/subtitle_saver.h"
#include "helper/texture_readback.h"
#include "helper/video_saver.h"
#include "helper/yuv_unpack.h"
#include "platform/com_apartment.h"

namespace corvanta::helper {

bool renderer_is_always_ready()
{
    return true;
}

// The clear colour is black converted to YUV, so the bars around an aspect-fitted source come out
// black in the packed frame.
dx11_offscreen_renderer_context::dx11_offscreen_renderer_context(std::uint64_t video_width, std::uint64_t video_height)
    : width(video_width), height(video_height), clear_colour(rgb_to_yuv_color(0.0f, 0.0f, 0.0f))
{
}

dx11_offscreen_renderer_context::~dx11_offscreen_renderer_context() = default;

std::error_code dx11_offscreen_renderer_context::initialize(std::shared_ptr<shared_memory_context> client,
                                                            std::uint16_t frame_rate, std::uint16_t kps,
                                                            std::uint16_t video_length, bool no_multithread,
                                                            std::string format)
{
    // Settings are checked before any member is assigned, so a refused call leaves the context as
    // it was.
    if (const auto refused = check_renderer_settings<dx11_renderer_error>(frame_rate, kps, video_length, width, height)) {
        return refused;
    }
    // capacities_for gives nothing when the ring sizes for this frame rate, key rate and length
    // cannot be held, and that case is reported as value_too_large.
    const auto capacities = capacities_for(frame_rate, kps, video_length);
    if (!capacities) {
        return std::make_error_code(std::errc::value_too_large);
    }
    // Without a mapped block there is no adapter or texture handle to read, so nothing is built.
    auto* block = client ? client->block() : nullptr;
    if (!block) {
        return std::make_error_code(std::errc::not_connected);
    }
    // These members, shared_memory above all, are set before the pipeline is built, because
    // create_device and open_shared_texture read the block through shared_memory.
    fps = frame_rate;
    no_multithread_encoding = no_multithread;
    video_format = std::move(format);
    shared_memory = std::move(client);
    // The ring must exist before create_pipeline, which clears it.
    if (const auto failure = make_frame_ring(*capacities, *block, ring)) {
        return failure;
    }
    return create_pipeline();
}

// Leaves `texture` empty, with success, when the block names no texture at this moment.
std::error_code dx11_offscreen_renderer_context::open_shared_texture(com_ptr<ID3D11Texture2D>& texture,
                                                                     std::uint64_t& handle)
{
    // The library publishes a new texture's handle before the old texture goes, and clears the handle
    // before it lets go of a texture it could not replace. A handle that fails to open while the block
    // has moved on since it was read named a texture being replaced.
    const auto& block = *shared_memory->block();
    // A handle of 0 means nothing is shared right now; returning success with an empty texture
    // lets each caller decide whether that counts as an error.
    handle = shared_mem::load_acquire(block.texture_handle);
    if (handle == 0) {
        return {};
    }
    com_ptr<IDXGIResource> resource;
    if (FAILED(device->OpenSharedResource(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                                          IID_PPV_ARGS(resource.put())))) {
        if (shared_mem::load_acquire(block.texture_handle) != handle) {
            return {};
        }
        return dx11_renderer_error::FAILED_TO_OPEN_SHARED_RESOURCE;
    }
    if (FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.put())))) {
        return dx11_renderer_error::QUERY_INTERFACE_SHARED_TEXTURE_2D;
    }
    return {};
}

std::error_code dx11_offscreen_renderer_context::create_source_view(com_ptr<ID3D11Texture2D> texture,
                                                                    std::uint64_t handle)
{
    // The view of the old texture is released first; the new texture and its handle are then
    // recorded.
    source_view.reset();
    source_texture = std::move(texture);
    source_handle = handle;
    D3D11_TEXTURE2D_DESC source{};
    source_texture->GetDesc(&source);
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = source.Format;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    // The view covers every mip level the shared texture has, starting at the most detailed one.
    view.Texture2D.MipLevels = source.MipLevels;
    if (FAILED(device->CreateShaderResourceView(source_texture.get(), &view, source_view.put()))) {
        return dx11_renderer_error::FAILED_TO_CREATE_BACKBUFFER_SRV;
    }
    // The scale is recomputed whenever a new source is bound, since a new texture may differ in
    // size. UpdateSubresource overwrites the whole 16-byte buffer with the four floats.
    const auto pos_scale = aspect_fit_scale(source.Width, source.Height, width, height);
    immediate_context->UpdateSubresource(constant_buffer.get(), 0, nullptr, pos_scale.data(), 0, 0);
    return {};
}

std::error_code dx11_offscreen_renderer_context::refresh_source_texture()
{
    com_ptr<ID3D11Texture2D> opened;
    std::uint64_t handle = 0;
    if (const auto failure = open_shared_texture(opened, handle)) {
        return failure;
    }
    if (!opened) {
        // The library is between two textures: the tick draws the last picture it shared, so that the
        // video keeps one frame per tick beside the key samples.
        return {};
    }
    // now describes the texture just opened and current the bound one. current stays zeroed when
    // nothing is bound, and the source_texture test below then forces a rebind.
    D3D11_TEXTURE2D_DESC now{};
    D3D11_TEXTURE2D_DESC current{};
    opened->GetDesc(&now);
    if (source_texture) {
        source_texture->GetDesc(&current);
    }
    // The same texture (same handle) at the same size stays bound; anything else becomes the source.
    if (source_texture && handle == source_handle && now.Width == current.Width && now.Height == current.Height) {
        return {};
    }
    if (create_source_view(std::move(opened), handle)) {
        return dx11_renderer_error::FAILED_TO_CREATE_BACKBUFFER_SRV;
    }
    // The new view and the constant buffer are rebound here because bind_fixed_state runs only
    // once, in create_pipeline, and bound the earlier view.
    ID3D11ShaderResourceView* views[] = {source_view.get()};
    immediate_context->PSSetShaderResources(0, 1, views);
    ID3D11Buffer* buffers[] = {constant_buffer.get()};
    immediate_context->VSSetConstantBuffers(0, 1, buffers);
    return {};
}

std::error_code dx11_offscreen_renderer_context::update(std::int64_t frame_slot)
{
    auto* block = shared_memory ? shared_memory->block() : nullptr;
    // update needs initialize to have succeeded; a missing block, device or ring is reported as
    // not_connected.
    if (!block || !device || !ring) {
        return std::make_error_code(std::errc::not_connected);
    }
    if (const auto failure = refresh_source_texture()) {
        return failure;
    }
    // The target is cleared every tick so that the area the fitted quad leaves uncovered keeps the
    // clear colour rather than an older frame.
    immediate_context->ClearRenderTargetView(target_view.get(), clear_colour.data());
    // Four vertices form a triangle strip that makes the full-target quad from the vertex buffer,
    // with the PosScale constant buffer bound to the vertex stage.
    immediate_context->DrawInstanced(4, 1, 0, 0);
    // Flush hands the queued clear and draw to the GPU now rather than when the context's queue
    // fills.
    immediate_context->Flush();
    store_frame(frame_slot);
    return {};
}

void dx11_offscreen_renderer_context::sample_keys(std::int64_t time_ms)
{
    if (auto* block = shared_memory ? shared_memory->block() : nullptr; block && ring) {
        ring->push_key_state(*block, time_ms);
    }
}

void dx11_offscreen_renderer_context::store_frame(std::int64_t frame_slot)
{
    // helper::store_frame gives the ring texture for this slot, making a shader-resource frame
    // texture through the lambda when one is needed. When it returns null, nothing is copied.
    auto* slot = helper::store_frame(*ring, frame_slot, false, *shared_memory->block(), [this](com_ptr<ID3D11Texture2D>& made) {
        if (FAILED(create_frame_texture(D3D11_BIND_SHADER_RESOURCE, made))) {
            return make_error_code(dx11_renderer_error::FAILED_TO_CREATE_TEXTURE_2D);
        }
        return std::error_code{};
    });
    if (slot) {
        // CopyResource needs a source and destination of the same size and format;
        // create_frame_texture makes both the target and the slots.
        immediate_context->CopyResource(slot, offscreen_target.get());
        immediate_context->Flush();
    }
}

frame_list dx11_offscreen_renderer_context::capture_frames()
{
    // One reader serves every slot, and the lambda adapts its read to the (texture, image) form
    // that read_back_ring calls.
    texture_reader_d3d11 reader(device.get(), immediate_context.get());
    return read_back_ring(ring.get(), [&reader](ID3D11Texture2D* slot, cpu_image& image) { return reader.read(slot, image); });
}

std::error_code dx11_offscreen_renderer_context::save_video(const std::wstring& crash_folder)
{
    log_info("Saving Video...");
    // Only h264 is written; any other format ends the save before the ring is touched.
    if (video_format != "h264") {
        log_error("Saving Video to MP4 isn't supported yet!");
        return dx11_renderer_error::VIDEO_FORMAT_NOT_SUPPORTED;
    }
    // An empty ring is reported the same way as a window in which no frame could be read.
    if (!ring || ring->size() == 0) {
        return dx11_renderer_error::CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA;
    }
    texture_reader_d3d11 reader(device.get(), immediate_context.get());
    const auto read_back = [&reader](ID3D11Texture2D* slot, cpu_image& image) { return reader.read(slot, image); };
    // The window chooses which ring slots the video covers; ring_frame_source reads and releases
    // them one at a time as the saver asks.
    const video_window window = video_window_of(*ring, fps);
    const auto outcome = helper::save_video(crash_folder, width, height, fps,
                                            ring_frame_source(*ring, window, read_back), !no_multithread_encoding);
    // held is the window's slot count, so the frame-conversion error is returned only when every
    // frame in the window failed to read back.
    return video_save_result<dx11_renderer_error>(outcome, window.slots.size());
}

std::error_code dx11_offscreen_renderer_context::save_subtitle(const std::wstring& crash_folder)
{
    log_info("Saving Subtitle...");
    // Without a ring or shared memory there is nothing to save, and the call still reports
    // success.
    if (ring && shared_memory) {
        if (const auto failure = save_ring_subtitle(crash_folder, *ring, fps, *shared_memory)) {
            return failure;
        }
    }
    log_info("Saving Subtitle...DONE!");
    return {};
}

void dx11_offscreen_renderer_context::release_resources()
{
    if (immediate_context) {
        // ClearState unbinds everything from the pipeline before the objects bound to it are
        // released.
        immediate_context->ClearState();
    }
    device.reset();
    immediate_context.reset();
    target_view.reset();
    vertex_buffer.reset();
    vertex_shader.reset();
    pixel_shader.reset();
    input_layout.reset();
    source_texture.reset();
    source_view.reset();
    sampler.reset();
    offscreen_target.reset();
    constant_buffer.reset();
}

void dx11_offscreen_renderer_context::shutdown()
{
    // The ring goes first because its textures belong to the device that release_resources drops;
    // the COM apartment is left last.
    ring.reset();
    release_resources();
    platform::leave_apartment();
}

} // namespace corvanta::helper
