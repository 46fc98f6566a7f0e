/*
 * The null back end captures nothing: initialize keeps the shared block and sets running, each
 * update publishes one held frame and key ring index one to the block, and each save writes a file
 * holding one line break into the crash folder.
 */
#include "helper/renderer_context_null.h"

#include "helper/file_in_progress.h"
#include "helper/paths.h"
#include "helper/shared_memory_context.h"

namespace corvanta::helper {

namespace {

// An empty folder is refused before any path is built; otherwise the result is the open error or
// what commit returns.
std::error_code write_one_line_file(const std::wstring& folder, const wchar_t* file_name) {
    if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
    file_in_progress file(to_path(folder) / file_name);
    if (!file.is_open()) return file.open_error();
    file.stream() << "\r\n"; // the line break a text-mode write makes on Windows
    return file.commit();
}

}  // namespace

std::error_code renderer_context_null::initialize(std::shared_ptr<shared_memory_context> shared_memory,
                                                  std::uint16_t, std::uint16_t, std::uint16_t, bool, std::string) {
    // A null or blockless context is accepted here and only reported, as not connected, by update.
    shared_memory_ = std::move(shared_memory);
    running_ = true;
    return {};
}

void renderer_context_null::shutdown() {}

void renderer_context_null::stop() { running_ = false; }

std::error_code renderer_context_null::save_video(const std::wstring& crash_folder) {
    return write_one_line_file(crash_folder, L"CrashVideo.h264");
}

std::error_code renderer_context_null::save_subtitle(const std::wstring& crash_folder) {
    return write_one_line_file(crash_folder, L"CrashVideo.vtt");
}

bool renderer_context_null::is_ready() { return true; }

std::error_code renderer_context_null::update(std::int64_t) {
    auto* block = shared_memory_ ? shared_memory_->block() : nullptr;
    if (block == nullptr) return std::make_error_code(std::errc::not_connected);
    // These release stores repeat each tick whatever the slot, so readers always see one frame and
    // one key sample held.
    shared_mem::store_release(block->frames_held, 1);
    shared_mem::store_release(block->key_ring_index, 1);
    return {};
}

bool renderer_context_null::is_running() { return running_; }

}  // namespace corvanta::helper
