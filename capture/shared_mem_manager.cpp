/*
 * Owns a named shared memory block that the game and its helper process both read and write. The
 * constructor creates it under a fresh name, resets every field and marks it active; the
 * destructor marks it inactive before unmapping. Each setter first checks that the view exists,
 * and writes scalar fields with release stores. Helper launches go through monitor_, which is
 * attached to the block. A failed launch is kept in failed_launch_, and its result is replayed
 * until a check interval has passed or the settings change.
 */
#include "capture/shared_mem_manager.h"

#include "core/config.h"
#include "core/ini_file.h"
#include "core/utilities.h"

#include <atomic>
#include <cstring>

namespace corvanta::shared_mem {
namespace {

[[noreturn]] void throw_create_failure(const platform::shared_memory_status& status)
{
    switch (status.failure) {
    case platform::shared_memory_failure::invalid_handle:
        throw error::exception("Failed to create shared mem: ERROR_INVALID_HANDLE: shared memory name already exist");
    case platform::shared_memory_failure::disk_full:
        throw error::exception("Failed to create shared mem: ERROR_DISK_FULL");
    case platform::shared_memory_failure::already_exists:
        throw error::exception("Failed to create shared mem: ERROR_ALREADY_EXISTS: shared memory already exist");
    default:
        throw error::exception("Failed to create shared mem, Error code: " + std::to_string(status.system_code));
    }
}

// press_key and release_key shift 1 left by the key number into the 64-bit key_state, so this
// limit must not exceed 64.
constexpr unsigned tracked_key_limit = key_slot_count;

} // namespace

// The name is the prefix plus a fresh string from make_guid_string; settings_in_memory passes it
// to the helper as block_name.
windows_impl::windows_impl() : name_(std::string(block_name_prefix) + make_guid_string(false))
{
    platform::shared_memory_status status;
    // If the mapping cannot be made, throw_create_failure picks a message from the failure kind,
    // or shows the system code for any other kind.
    mapping_ = platform::shared_memory_mapping::create_exclusive(name_, sizeof(helper_shared_block), status);
    if (!mapping_) {
        throw_create_failure(status);
    }
    view_ = platform::shared_memory_view::map(mapping_, sizeof(helper_shared_block), status);
    if (!view_) {
        // The mapping is closed here because the constructor is about to throw, and the destructor
        // never runs for an object whose constructor threw.
        mapping_.close();
        throw error::exception("Failed to map shared mem data: System error code: " +
                               std::to_string(status.system_code));
    }
    // Every field is reset explicitly; nothing relies on what the new mapping holds at first.
    helper_shared_block& b = *block();
    store_release(b.adapter_luid, 0);
    store_release(b.texture_handle, 0);
    store_release(b.key_state, 0);
    store_release(b.key_count, 0);
    for (auto& slot : b.key_names) {
        slot[0] = '\0';
    }
    store_release(b.crash_signalled, 0);
    store_release(b.helper_done, 0);
    store_release(b.resolution_changed, 0);
    store_release(b.store_crash_video, 0);
    store_release(b.stop_request, 0);
    store_release(b.frames_held, 0);
    store_release(b.key_ring_index, 0);
    b.texture_name[0] = '\0';
    b.crash_folder[0] = '\0';
    store_release(b.gpu_device_id, 0);
    // active is stored last, after all the resets, so a helper whose acquire load sees 1 also sees
    // the cleared fields.
    store_release(b.active, 1);
    // monitor_ gets the block only after it is fully set up.
    monitor_.attach(block());
}

windows_impl::~windows_impl()
{
    if (view_) {
        // Only a mapped view can be marked inactive. The monitor is detached before the view is
        // unmapped, so it keeps no pointer into freed memory.
        store_release(block()->active, 0);
    }
    monitor_.attach(nullptr);
    view_.unmap();
    mapping_.close();
}

error::code windows_impl::signal_crash()
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->crash_signalled, 1);
    return error::code::ok;
}

error::code windows_impl::signal_resolution_change()
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->resolution_changed, 1);
    return error::code::ok;
}

error::code windows_impl::set_store_crash_video(std::uint8_t value)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->store_crash_video, value);
    return error::code::ok;
}

error::code windows_impl::set_crash_folder(const std::string& folder)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    // size() >= crash_folder_size leaves room for the terminator that the size() + 1 copy brings
    // along, so a folder of exactly crash_folder_size characters is refused.
    if (folder.size() >= crash_folder_size) {
        return error::code::argument_out_of_range;
    }
    // The bytes are copied plainly, not with atomic stores, and the terminator comes with them.
    std::memcpy(block()->crash_folder, folder.c_str(), folder.size() + 1);
    return error::code::ok;
}

error::code windows_impl::set_d3d12_texture_name(const std::string& texture_name)
{
    // The arguments are checked before the view, so a bad name gets its own error even when there
    // is no block.
    if (texture_name.empty()) {
        return error::code::argument_missing;
    }
    if (texture_name.size() >= texture_name_size) {
        return error::code::argument_out_of_range;
    }
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    std::memcpy(block()->texture_name, texture_name.c_str(), texture_name.size() + 1);
    return error::code::ok;
}

error::code windows_impl::set_gpu_device_id(std::uint32_t device_id)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->gpu_device_id, device_id);
    return error::code::ok;
}

error::code windows_impl::set_adapter_luid(std::uint64_t luid)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->adapter_luid, luid);
    return error::code::ok;
}

error::code windows_impl::set_texture_handle(std::uint64_t handle)
{
    // Zero stands for no texture in the block, so clearing it goes through clear_texture_handle
    // instead.
    if (handle == 0) {
        return error::code::argument_missing;
    }
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->texture_handle, handle);
    return error::code::ok;
}

error::code windows_impl::clear_texture_handle()
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    store_release(block()->texture_handle, 0);
    // The name written after this must not be seen before the cleared handle: the helper reads the
    // handle, the name, then the handle again, and trusts the name only when both reads agree.
    std::atomic_thread_fence(std::memory_order_release);
    return error::code::ok;
}

error::code windows_impl::set_key_count(std::size_t count)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    // count may equal key_slot_count; set_key_name then takes indices 0 to count - 1.
    if (count > key_slot_count) {
        return error::code::argument_out_of_range;
    }
    store_release(block()->key_count, count);
    return error::code::ok;
}

error::code windows_impl::set_key_name(std::size_t index, const char* key_name)
{
    if (key_name == nullptr) {
        return error::code::argument_missing;
    }
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    // Indices are checked against the count already stored, so set_key_count must be called before
    // the names are set.
    if (index >= load_acquire(block()->key_count)) {
        return error::code::argument_out_of_range;
    }
    char* slot = block()->key_names[index];
    if (*key_name == '\0') {
        key_name = "undefined";
    }
    // strnlen stops at key_name_size - 1, so a longer name is cut short and the terminator still
    // fits: with a size of 32, at most 31 bytes are copied.
    const std::size_t length = ::strnlen(key_name, key_name_size - 1);
    std::memcpy(slot, key_name, length);
    slot[length] = '\0';
    return error::code::ok;
}

error::code windows_impl::press_key(unsigned key)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    // Keys outside the tracked range are refused rather than shifted past the width of key_state.
    if (key >= tracked_key_limit) {
        return error::code::argument_out_of_range;
    }
    auto& state = block()->key_state;
    // Only the game's input thread writes the bits, so a load and a store suffice.
    store_release(state, load_acquire(state) | (std::uint64_t{1} << key));
    return error::code::ok;
}

error::code windows_impl::release_key(unsigned key)
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    if (key >= tracked_key_limit) {
        return error::code::argument_out_of_range;
    }
    auto& state = block()->key_state;
    // Only this key's bit is cleared: releasing key 3 from 0b1010 leaves 0b0010.
    store_release(state, load_acquire(state) & ~(std::uint64_t{1} << key));
    return error::code::ok;
}

error::code windows_impl::suspend()
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    // Only active is cleared; the other fields keep their values until resume.
    store_release(block()->active, 0);
    return error::code::ok;
}

error::code windows_impl::resume()
{
    if (!view_) {
        return error::code::shared_memory_missing;
    }
    helper_shared_block& b = *block();
    // Resume resets the run state but leaves the key names, crash folder, texture name, adapter
    // and device ids, and the store_crash_video and resolution_changed flags as they were set.
    store_release(b.active, 1);
    monitor_.clear_after_resume();
    store_release(b.stop_request, 0);
    store_release(b.crash_signalled, 0);
    store_release(b.helper_done, 0);
    store_release(b.texture_handle, 0);
    store_release(b.key_state, 0);
    store_release(b.key_count, 0);
    store_release(b.frames_held, 0);
    store_release(b.key_ring_index, 0);
    return error::code::ok;
}

bool windows_impl::is_inactive() const
{
    // Without a view the block counts as inactive; the three queries below likewise report not
    // recording, not done and no stop requested.
    return !view_ || load_acquire(block()->active) == 0;
}

bool windows_impl::is_recording() const
{
    return view_ && load_acquire(block()->texture_handle) != 0;
}

bool windows_impl::is_helper_done() const
{
    return view_ && load_acquire(block()->helper_done) == 1;
}

bool windows_impl::is_stop_requested() const
{
    return view_ && load_acquire(block()->stop_request) == 1;
}

helper_launch_params windows_impl::settings_in_memory(std::uint64_t game_process_id,
                                                      const std::string& helper_path) const
{
    // Copies only the values already in config; make_launch_params re-reads the ini file first.
    helper_launch_params params;
    params.helper_path = helper_path;
    params.game_process_id = game_process_id;
    params.kps = config::get(config::kps);
    params.fps = config::get(config::fps);
    params.total_seconds = config::get(config::total_seconds);
    params.block_name = name_;
    params.graphics_api = config::get(config::graphics_api_setting);
    return params;
}

helper_launch_params windows_impl::make_launch_params(std::uint64_t game_process_id,
                                                      const std::string& helper_path) const
{
    // The three ini reads update config before settings_in_memory copies it.
    read_ini_total_seconds(config::config_path);
    read_ini_fps(config::config_path);
    read_ini_kps(config::config_path);
    return settings_in_memory(game_process_id, helper_path);
}

error::code windows_impl::launch_helper(std::uint64_t game_process_id, const std::string& helper_path, float seconds)
{
    // A stored failure is replayed while less than one check interval has passed and the in-memory
    // settings still match. With a 5 s interval and 0.5 s frames, nine calls replay the stored
    // result and the tenth tries again. Comparing against settings_in_memory keeps the ini file
    // unread while a failure is being replayed.
    if (failed_launch_) {
        failed_launch_->elapsed += seconds;
        if (failed_launch_->elapsed < monitor_.check_interval() &&
            failed_launch_->params == settings_in_memory(game_process_id, helper_path)) {
            return failed_launch_->result;
        }
        failed_launch_.reset();
    }
    // An attempt reads the ini file, queries the file system and creates a process on the game's render
    // thread: whatever makes it fail, it is not made again before the next check.
    helper_launch_params params;
    // This code stays helper_launch_invalid if make_launch_params throws, and the stored failure
    // then carries it.
    error::code result = error::code::helper_launch_invalid;
    try {
        params = make_launch_params(game_process_id, helper_path);
        result = monitor_.launch(params, true);
    } catch (...) {
        // params may not be filled in when the throw came from make_launch_params, so the stored
        // entry uses the in-memory settings before the exception goes on.
        failed_launch_ = failed_launch{settings_in_memory(game_process_id, helper_path), result};
        throw;
    }
    if (result != error::code::ok) {
        // A failing result code is stored just like a thrown failure; a success leaves nothing to
        // replay.
        failed_launch_ = failed_launch{std::move(params), result};
    }
    return result;
}

error::code windows_impl::monitor_helper(float seconds)
{
    // The parameters re-read the ini file; that is done only when a relaunch needs them, not every frame.
    return monitor_.watch(seconds, [this] {
        // The game's pid and the helper path come from config here, not from a caller.
        return make_launch_params(config::get(config::pid), config::corvanta_helper_path);
    });
}

error::code windows_impl::request_helper_stop()
{
    return monitor_.request_stop();
}

} // namespace corvanta::shared_mem
