#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvanta::helper {

class shared_memory_context;

// The key samples a renderer kept: a ring of key masks (bit i set while key i is held) whose oldest
// sample sits at `read_index` and whose next sample goes to `write_index`; each sample stands for
// `interval_ms` milliseconds. Equal indices mean no samples.
struct key_ring_view {
    std::span<const std::uint64_t> masks;
    std::int32_t read_index = 0;
    std::int32_t write_index = 0;
    double interval_ms = 0.0;
};

// Writes "CrashVideo.vtt" into `folder` (UTF-8, '/' separators): one WebVTT cue per change of the key
// mask, spanning the time since the previous change and naming the keys held before it (key i is
// `key_names[i]`; keys past the list are not named). The state after the last change gets no cue.
// Lines end in CR LF. Refusals are told only by the log.
void save_subtitle(const std::string& folder, const key_ring_view& keys, std::span<const std::string> key_names);

// save_subtitle as a renderer calls it on a crash: the crash folder turned into UTF-8 with '/'
// separators, and the key names the library published in the block.
void save_key_subtitle(const std::wstring& crash_folder, const key_ring_view& keys,
                       const shared_memory_context& shared_memory);

} // namespace corvanta::helper
