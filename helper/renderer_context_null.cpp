#include "helper/renderer_context_null.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "helper/shared_memory_context.h"
#include "core/text_file.h"
#include "core/utilities.h"

namespace corvanta::helper {

namespace {

std::error_code write_one_line_file(const std::wstring& folder, const wchar_t* file_name) {
    if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
    std::string path = wide_to_utf8(folder + L"/" + file_name);
    if (path.empty()) return std::make_error_code(std::errc::illegal_byte_sequence);
    std::replace(path.begin(), path.end(), '\\', '/');

    errno = 0;
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return errno != 0 ? std::error_code(errno, std::generic_category())
                          : std::make_error_code(std::errc::io_error);
    file << to_text_mode("\n");
    file.flush();
    file.close();
    if (file.fail()) return std::make_error_code(std::errc::io_error);
    return {};
}

}  // namespace

std::error_code renderer_context_null::initialize(std::shared_ptr<shared_memory_context> shared_memory,
                                                  std::uint16_t, std::uint16_t, std::uint16_t, bool, std::string) {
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

std::error_code renderer_context_null::update() {
    auto* block = shared_memory_ ? shared_memory_->block() : nullptr;
    if (block == nullptr) return std::make_error_code(std::errc::not_connected);
    shared_mem::store_release(block->frames_held, 1);
    shared_mem::store_release(block->key_ring_index, 1);
    return {};
}

bool renderer_context_null::is_running() { return running_; }

}  // namespace corvanta::helper
