// The recording exports: the per-frame back-buffer copy, its pause and the resolution-change notice.
#include "capture/d3d11_recorder.h"
#include "capture/d3d12_recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"

#include <corvanta/corvanta.h>

namespace corvanta {
namespace {

template <class Recorder, class Texture>
error::code update_backbuffer_texture_with(Texture* back_buffer)
{
    // With crash video off, every frame reports ok without needing a recorder or the shared block.
    if (!config::get(config::store_crash_video)) {
        return error::code::ok;
    }
    const auto recorder = singleton<Recorder>::get();
    if (!recorder) {
        return error::code::recorder_not_ready;
    }
    const auto shared_memory = singleton<shared_mem::windows_impl>::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    // A null back buffer goes to init as well, which refuses it with its own message instead of the copy
    // reaching through a null pointer.
    if (!recorder->is_valid() || config::get(config::resolution_changed) || !back_buffer) {
        // init runs on the first frame, after a resolution change, or for a null buffer. The flag
        // is cleared even when init fails, and the next frame calls init again because is_valid is
        // still false.
        recorder->init(back_buffer);
        config::set(config::resolution_changed, false);
    }
    if (!recorder->is_valid()) {
        // A recorder that could not be set up skips the copy and still reports ok.
        return error::code::ok;
    }
    // The handle is written to the shared block on every frame, so it is set again after
    // stop_recording cleared it. The returned code is not checked.
    shared_memory->set_texture_handle(recorder->shared_handle());
    return recorder->copy_back_buffer(back_buffer);
}

template <class Recorder>
void request_reinit()
{
    const auto recorder = singleton<Recorder>::get();
    // Only a recorder that is already set up needs a re-init; a missing or invalid one calls init
    // on its next frame anyway.
    if (!recorder || !recorder->is_valid()) {
        return;
    }
    // The config flag makes the next update_backbuffer_texture call init again, and the block's
    // own flag tells the helper.
    config::set(config::resolution_changed, true);
    if (const auto shared_memory = singleton<shared_mem::windows_impl>::get()) {
        shared_memory->signal_resolution_change();
    }
}

template <class Recorder>
error::code stop_with()
{
    const auto recorder = singleton<Recorder>::get();
    if (!recorder) {
        return error::code::recorder_not_ready;
    }
    recorder->stop();
    return error::code::ok;
}

} // namespace

error::code update_backbuffer_texture(ID3D11Texture2D* back_buffer)
{
    return update_backbuffer_texture_with<crash_video::d3d11_recorder>(back_buffer);
}

error::code update_backbuffer_texture(ID3D12Resource* back_buffer)
{
    return update_backbuffer_texture_with<crash_video::d3d12_recorder>(back_buffer);
}

error::code stop_recording()
{
    const auto shared_memory = singleton<shared_mem::windows_impl>::get();
    if (!shared_memory) {
        return error::code::shared_memory_missing;
    }
    // The handle is cleared first, even when the API byte names no recorder and nothing else
    // happens.
    shared_memory->clear_texture_handle();
    switch (config::get(config::graphics_api_setting)) {
    case 0:
        return stop_with<crash_video::d3d11_recorder>();
    case 1:
        return stop_with<crash_video::d3d12_recorder>();
    default:
        // Any other API has no recorder to stop.
        return error::code::ok;
    }
}

void notify_change_game_resolution()
{
    switch (config::get(config::graphics_api_setting)) {
    case 0:
        request_reinit<crash_video::d3d11_recorder>();
        break;
    case 1:
        request_reinit<crash_video::d3d12_recorder>();
        break;
    default:
        break;
    }
}

} // namespace corvanta
