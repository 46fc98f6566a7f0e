// What the video tests share: the helper's log captured as text, packed test pictures
// made the way the colour pass makes them, and ffmpeg/ffprobe run as real programs on the output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helper/cpu_frame.h"
#include "testing/fixtures/run_program.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::video_testing {

using testing::temp_folder;

// A folder as the helper's savers take it.
std::wstring wide_path(const temp_folder& folder);

// Every line the helper logs while the capture lives. One capture at a time.
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::string text() const;
    bool contains(const std::string& line) const;
};

// The 16-bit pixel the colour pass writes for an RGB colour (components 0 to 1): Y, U and V of the
// studio-range conversion, stored as 5-, 6- and 5-bit unsigned normalised values.
std::uint16_t packed_pixel(float r, float g, float b);

// Eight vertical colour bars (white, yellow, cyan, green, magenta, red, blue, black) shifted right by
// `shift` pixels, over a grey ramp in the bottom quarter so that luma detail is checked too.
helper::cpu_frame colour_bars(std::uint64_t width, std::uint64_t height, std::uint64_t shift = 0);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

using testing::run_program;

struct stream_facts {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t frames = 0;
};

// Width, height and decoded frame count of a raw H.264 stream, by ffprobe.
stream_facts probe_stream(const std::filesystem::path& stream);

struct decoded_frame {
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;
};

// Every picture of a raw H.264 stream decoded by ffmpeg into planar 4:2:0.
std::vector<decoded_frame> decode_stream(const std::filesystem::path& stream, std::uint64_t width,
                                         std::uint64_t height);

// The NAL unit types of an Annex B byte stream, in order.
std::vector<int> nal_unit_types(const std::vector<std::uint8_t>& stream);

} // namespace corvanta::video_testing
