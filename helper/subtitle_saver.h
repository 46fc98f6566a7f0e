#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace corvanta::helper {

class shared_memory_context;

// The key samples a renderer kept: a ring of key masks (bit i set while key i is held), each with the
// time it was taken (milliseconds since the main loop's start), whose oldest sample sits at `read_index` and whose
// next sample goes to `write_index`. Equal indices mean no samples.
struct key_ring_view {
    std::span<const std::uint64_t> masks;
    std::span<const std::int64_t> times_ms;
    std::int32_t read_index = 0;
    std::int32_t write_index = 0;
};

// The stretch of time the subtitles cover, on the key samples' clock: the crash video's.
struct cue_span {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
};

// Writes "CrashVideo.vtt" into `folder` (UTF-8, '/' separators): one WebVTT cue per state of the key
// mask within `span`, in times counted from the span's start, naming the keys held (key i is
// `key_names[i]`; keys past the list are not named). A cue runs from the sample that began its state to
// the one that ended it; the first starts at 0 with the state of the newest sample taken by then (the
// oldest sample's when none was), the last ends at the span's end, so the keys held at the crash get
// their cue. Lines end in CR LF. Returns why nothing (or no complete file) was written.
std::error_code save_subtitle(const std::string& folder, const key_ring_view& keys, cue_span span,
                              std::span<const std::string> key_names);

// save_subtitle as a renderer calls it on a crash: the crash folder turned into UTF-8 with '/'
// separators, and the key names the library published in the block.
std::error_code save_key_subtitle(const std::wstring& crash_folder, const key_ring_view& keys, cue_span span,
                                  const shared_memory_context& shared_memory);

} // namespace corvanta::helper
