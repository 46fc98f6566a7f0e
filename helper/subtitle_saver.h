#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace corvanta::helper {

class shared_memory_context;

// The key samples a renderer kept: a ring of key masks (bit i set while key i is held), each with the
// time it was taken (milliseconds on a steady clock), whose oldest sample sits at `read_index` and whose
// next sample goes to `write_index`. Equal indices mean no samples.
struct key_ring_view {
    std::span<const std::uint64_t> masks;
    std::span<const std::int64_t> times_ms;
    std::int32_t read_index = 0;
    std::int32_t write_index = 0;
};

// Writes "CrashVideo.vtt" into `folder` (UTF-8, '/' separators): one WebVTT cue per change of the key
// mask, from the sample that began the state to the one that ended it, in times counted from the oldest
// sample, naming the keys held before the change (key i is `key_names[i]`; keys past the list are not
// named). The state after the last change gets no cue. Lines end in CR LF. Returns why nothing (or no
// complete file) was written.
std::error_code save_subtitle(const std::string& folder, const key_ring_view& keys,
                              std::span<const std::string> key_names);

// save_subtitle as a renderer calls it on a crash: the crash folder turned into UTF-8 with '/'
// separators, and the key names the library published in the block.
std::error_code save_key_subtitle(const std::wstring& crash_folder, const key_ring_view& keys,
                                  const shared_memory_context& shared_memory);

} // namespace corvanta::helper
