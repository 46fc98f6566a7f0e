#include "helper/renderer_context_dx12.h"

#include "core/utilities.h"
#include "helper/d3d12_transition.h"
#include "helper/d3d_renderer_support.h"
#include "helper/log.h"
#include "helper/shared_memory_context.h"
#include "helper/subtitle_saver.h"
#include "helper/texture_readback.h"
#include "helper/video_saver.h"
#include "helper/yuv_unpack.h"
#include "platform/com_apartment.h"

#include <atomic>

namespace corvanta::helper {

renderer_context_dx12::renderer_context_dx12(std::uint64_t video_width, std::uint64_t video_height)
    : width(video_width), height(video_height), clear_colour(rgb_to_yuv_color(0.0f, 0.0f, 0.0f))
{
}

renderer_context_dx12::~renderer_context_dx12()
{
    // Nothing may still be running on the GPU when the objects it uses go.
    if (fence && command_queue) {
        wait_for_fence(fence_value - 1);
    }
    if (fence_event) {
        CloseHandle(fence_event);
    }
}

std::error_code renderer_context_dx12::initialize(std::shared_ptr<shared_memory_context> client, std::uint16_t frame_rate,
                                                  std::uint16_t kps, std::uint16_t video_length, bool no_multithread,
                                                  std::string format)
{
    using error = dx12_renderer_error;
    if (const auto refused = check_renderer_settings<error>(frame_rate, kps, video_length, width, height)) {
        return refused;
    }
    const auto capacities = capacities_for(frame_rate, kps, video_length);
    if (!capacities) {
        return std::make_error_code(std::errc::value_too_large);
    }
    auto* block = client ? client->block() : nullptr;
    if (!block) {
        return std::make_error_code(std::errc::not_connected);
    }
    fps = frame_rate;
    no_multithread_encoding = no_multithread;
    video_format = std::move(format);
    shared_memory = std::move(client);
    if (const auto failure = make_frame_ring(*capacities, *block, ring)) {
        return failure;
    }
    if (const auto failure = create_pipeline()) {
        release_device_objects();
        return failure;
    }
    return {};
}

void renderer_context_dx12::wait_for_fence(UINT64 value)
{
    // An event may still be set from an earlier wait that gave up: check the fence after every wake.
    while (fence->GetCompletedValue() < value) {
        if (!fence_event || FAILED(fence->SetEventOnCompletion(value, fence_event))) {
            fence->SetEventOnCompletion(value, nullptr); // blocks until the value is reached
            return;
        }
        WaitForSingleObject(fence_event, INFINITE);
    }
}

void renderer_context_dx12::release_device_objects()
{
    if (fence && command_queue) {
        wait_for_fence(fence_value - 1);
    }
    command_allocator.reset();
    command_queue.reset();
    command_list.reset();
    fence.reset();
    if (fence_event) {
        CloseHandle(fence_event);
        fence_event = nullptr;
    }
    device.reset();
}

bool renderer_context_dx12::is_ready()
{
    if (device) {
        return true;
    }
    log_error("Cannot continue main loop, Render Context is not ready");
    return false;
}

void renderer_context_dx12::stop()
{
    running = false;
    recording = false;
    key_recording = false;
}

// Leaves `texture` empty, with success, when the block names no texture at this moment.
std::error_code renderer_context_dx12::open_shared_texture(com_ptr<ID3D12Resource>& texture, std::string& name)
{
    // The library re-creates its texture by clearing the handle, rewriting the name, letting the old
    // texture go and then publishing the new handle. A name is whole only when the same handle was
    // published before and after it was read, and it fails to open when a re-creation came in between.
    const auto& block = *shared_memory->block();
    const std::uint64_t published = shared_mem::load_acquire(block.texture_handle);
    if (published == 0) {
        return {};
    }
    name = shared_mem::read_text(block.texture_name);
    std::atomic_thread_fence(std::memory_order_acquire);
    const auto republished = [&] { return shared_mem::load_acquire(block.texture_handle) != published; };
    if (republished()) {
        return {};
    }
    const std::wstring wide_name = utf8_to_wide(name);
    HANDLE handle = nullptr;
    if (FAILED(device->OpenSharedHandleByName(wide_name.c_str(), GENERIC_ALL, &handle))) {
        return republished() ? std::error_code{} : make_error_code(dx12_renderer_error::FAILED_TO_OPEN_NAMED_SHARED_HANDLE);
    }
    const HRESULT opened = device->OpenSharedHandle(handle, IID_PPV_ARGS(texture.put()));
    CloseHandle(handle);
    if (FAILED(opened)) {
        return dx12_renderer_error::FAILED_TO_OPEN_SHARED_HANDLE;
    }
    return {};
}

void renderer_context_dx12::set_source_texture(com_ptr<ID3D12Resource> texture, std::string name)
{
    source_texture = std::move(texture);
    source_name = std::move(name);
    const auto desc = source_texture->GetDesc();
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = desc.Format;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = 1;
    view.Texture2D.PlaneSlice = 0;
    view.Texture2D.ResourceMinLODClamp = 0.0f;
    device->CreateShaderResourceView(source_texture.get(), &view, source_heap->GetCPUDescriptorHandleForHeapStart());
    pos_scale = aspect_fit_scale(desc.Width, desc.Height, width, height);
}

std::error_code renderer_context_dx12::open_initial_source()
{
    com_ptr<ID3D12Resource> opened;
    std::string name;
    if (const auto failure = open_shared_texture(opened, name)) {
        return failure;
    }
    if (!opened) {
        return dx12_renderer_error::FAILED_TO_OPEN_NAMED_SHARED_HANDLE; // there is no source to start from
    }
    set_source_texture(std::move(opened), std::move(name));
    return {};
}

std::error_code renderer_context_dx12::refresh_source_texture()
{
    com_ptr<ID3D12Resource> opened;
    std::string name;
    if (const auto failure = open_shared_texture(opened, name)) {
        return failure;
    }
    if (!opened) {
        // The library is between two textures: the tick draws the last picture it shared, so that the
        // video keeps one frame per tick beside the key samples.
        return {};
    }
    const auto now = opened->GetDesc();
    const auto current = source_texture ? source_texture->GetDesc() : D3D12_RESOURCE_DESC{};
    // The same texture (same name) at the same size stays bound; anything else becomes the source.
    if (!source_texture || name != source_name || now.Width != current.Width || now.Height != current.Height) {
        set_source_texture(std::move(opened), std::move(name));
    }
    return {};
}

std::error_code renderer_context_dx12::record_draw()
{
    if (FAILED(command_allocator->Reset())) {
        return dx12_renderer_error::FAILED_TO_RESET_COMMAND_ALLOCATOR;
    }
    if (FAILED(command_list->Reset(command_allocator.get(), pipeline_state.get()))) {
        return dx12_renderer_error::FAILED_TO_RESET_COMMAND_LIST;
    }
    auto* list = command_list.get();
    list->SetGraphicsRootSignature(root_signature.get());
    ID3D12DescriptorHeap* heaps[] = {source_heap.get()};
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRoot32BitConstants(0, 4, pos_scale.data(), 0);
    list->SetGraphicsRootDescriptorTable(1, source_heap->GetGPUDescriptorHandleForHeapStart());
    const D3D12_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    list->RSSetViewports(1, &viewport);
    const D3D12_RECT scissor{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    list->RSSetScissorRects(1, &scissor);
    const auto to_target =
        transition(offscreen_target.get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET);
    list->ResourceBarrier(1, &to_target);
    const auto target = target_heap->GetCPUDescriptorHandleForHeapStart();
    list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    list->ClearRenderTargetView(target, clear_colour.data(), 0, nullptr);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const D3D12_VERTEX_BUFFER_VIEW vertices{vertex_buffer->GetGPUVirtualAddress(), 8 * sizeof(float),
                                            2 * sizeof(float)};
    list->IASetVertexBuffers(0, 1, &vertices);
    list->DrawInstanced(4, 1, 0, 0);
    const auto to_common =
        transition(offscreen_target.get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COMMON);
    list->ResourceBarrier(1, &to_common);
    return {};
}

void renderer_context_dx12::store_frame(std::int64_t frame_slot)
{
    auto* slot = helper::store_frame(*ring, frame_slot, true, *shared_memory->block(), [this](com_ptr<ID3D12Resource>& made) {
        const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                         D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = width;
        desc.Height = static_cast<UINT>(height);
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = DXGI_FORMAT_B5G6R5_UNORM;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        desc.Flags = D3D12_RESOURCE_FLAG_NONE;
        if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                   nullptr, IID_PPV_ARGS(made.put())))) {
            return make_error_code(dx12_renderer_error::FAILED_TO_CREATE_TEXTURE_2D_RESOURCE);
        }
        return std::error_code{};
    });
    if (slot) {
        command_list->CopyResource(slot, offscreen_target.get());
    }
}

std::error_code renderer_context_dx12::update(std::int64_t frame_slot)
{
    auto* block = shared_memory ? shared_memory->block() : nullptr;
    if (!block || !device || !ring) {
        return std::make_error_code(std::errc::not_connected);
    }
    if (const auto failure = refresh_source_texture()) {
        return failure;
    }
    if (const auto failure = record_draw()) {
        return failure;
    }
    if (recording) {
        store_frame(frame_slot);
    }
    // A list whose Close failed must not run: the runtime would remove the device.
    if (FAILED(command_list->Close())) {
        return dx12_renderer_error::FAILED_TO_CLOSE_COMMAND_LIST;
    }
    ID3D12CommandList* lists[] = {command_list.get()};
    command_queue->ExecuteCommandLists(1, lists);
    const UINT64 signalled = fence_value;
    command_queue->Signal(fence.get(), signalled);
    ++fence_value;
    // The frame is the picture the GPU samples when it runs the draw. Waiting for it here keeps that
    // moment within this tick, which the frame slot names and after which the keys are sampled; a draw
    // left queued would land in the video earlier than the keys seen with it. It also leaves the GPU done
    // with the allocator, the list, the source descriptor and the ring's old textures, which the next
    // tick reuses or releases.
    wait_for_fence(signalled);
    return {};
}

void renderer_context_dx12::sample_keys(std::int64_t time_ms)
{
    auto* block = shared_memory ? shared_memory->block() : nullptr;
    if (block && ring && key_recording) {
        ring->push_key_state(*block, time_ms);
    }
}

HRESULT renderer_context_dx12::read_back_slot(texture_reader_d3d12& reader, ID3D12Resource* slot, cpu_image& image)
{
    return reader.read(slot, false, image, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_DEST);
}

frame_list renderer_context_dx12::capture_frames()
{
    texture_reader_d3d12 reader(command_queue.get());
    return read_back_ring(ring.get(), [this, &reader](ID3D12Resource* slot, cpu_image& image) {
        return read_back_slot(reader, slot, image);
    });
}

std::error_code renderer_context_dx12::save_video(const std::wstring& crash_folder)
{
    if (!recording) {
        return {};
    }
    if (!ring || ring->size() == 0) {
        return dx12_renderer_error::CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA;
    }
    log_info("Saving Video...");
    // Any format but "h264" writes no video, which is reported rather than passed off as success; the
    // ring is not read back for nothing.
    if (video_format != "h264") {
        log_error("Saving Video to MP4 isn't supported yet!");
        return dx12_renderer_error::VIDEO_FORMAT_NOT_SUPPORTED;
    }
    texture_reader_d3d12 reader(command_queue.get());
    const auto read_back = [this, &reader](ID3D12Resource* slot, cpu_image& image) {
        return read_back_slot(reader, slot, image);
    };
    const video_window window = video_window_of(*ring, fps);
    const auto outcome = helper::save_video(with_forward_slashes(crash_folder), width, height, fps,
                                            ring_frame_source(*ring, window, read_back), !no_multithread_encoding);
    return video_save_result<dx12_renderer_error>(outcome, window.slots.size());
}

std::error_code renderer_context_dx12::save_subtitle(const std::wstring& crash_folder)
{
    if (!recording) {
        return {};
    }
    log_info("Saving Subtitle...");
    key_recording = false;
    if (ring && shared_memory) {
        if (const auto failure = save_ring_subtitle(crash_folder, *ring, fps, *shared_memory)) {
            return failure;
        }
    }
    log_info("Saving Subtitle...DONE!");
    return {};
}

void renderer_context_dx12::shutdown()
{
    if (fence && command_queue) {
        wait_for_fence(fence_value - 1); // the last tick may still copy into the ring
    }
    ring.reset();
    release_device_objects();
    platform::leave_apartment();
}

} // namespace corvanta::helper
