#pragma once

#include "helper/renderer_context.h"

namespace corvanta::helper {

// Captures nothing; used for every renderer word other than "dx11" and "dx12". Its savers
// write one-line placeholder files so the crash hand-over can be exercised without a GPU.
class renderer_context_null final : public renderer_context {
public:
    std::error_code initialize(std::shared_ptr<shared_memory_context> shared_memory, std::uint16_t fps,
                               std::uint16_t kps, std::uint16_t video_length, bool no_multithread_encoding,
                               std::string video_format) override;
    void shutdown() override;
    void stop() override;
    std::error_code save_video(const std::wstring& crash_folder) override;
    std::error_code save_subtitle(const std::wstring& crash_folder) override;
    bool is_ready() override;
    // Keeps no frames.
    std::error_code update(std::int64_t) override;
    // Keeps no key samples.
    void sample_keys(std::int64_t) override {}
    bool is_running() override;

private:
    std::shared_ptr<shared_memory_context> shared_memory_;
    bool running_ = false;
};

}  // namespace corvanta::helper
