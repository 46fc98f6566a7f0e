/*
 * Gives the video tests their shared tools. A logger sink copies every formatted helper log line
 * into one process-wide string stream, which log_capture clears when it is built and when it is
 * destroyed, and which it searches line by line. Test pictures are built as packed 16-bit pixels
 * from RGB through the helper's YUV conversion. ffprobe and ffmpeg are run on a written stream,
 * the probe report is parsed and the raw decode is sliced into planes, with their scratch files
 * (probe.txt, decoded.yuv) written next to the stream, so its folder must be writable.
 */
#include "video_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "helper/log.h"
#include "helper/paths.h"
#include "helper/yuv_unpack.h"

namespace corvanta::video_testing {

std::wstring wide_path(const temp_folder& folder) { return helper::to_wide(folder.path()); }

namespace {

// A function-local static exists from first use and outlives every capture; all captures share
// this one buffer, which is why only one capture may live at a time.
std::ostringstream& captured_lines()
{
    static std::ostringstream lines;
    return lines;
}

void install_capture_sink()
{
    // The static initialiser runs the setup once per process however many captures are built, so
    // the sink is added once and no line is copied twice; the format gives the "[CorvantaHelper]
    // [info] message" shape the tests match.
    static const bool installed = [] {
        auto& sinks = helper::logger();
        sinks.set_format("[{tag}] [{severity}] {message}\n");
        sinks.add_sink(std::make_unique<
                       helper::log_sink_interface::log_sink_model<helper::log_reference_sink<std::ostream>>>(
            helper::log_reference_sink<std::ostream>(captured_lines())));
        return true;
    }();
    (void)installed;
}

} // namespace

log_capture::log_capture()
{
    install_capture_sink();
    // Clearing after the sink is installed drops lines left by earlier captures, so text() holds
    // only what was logged since this capture began.
    captured_lines().str("");
}

log_capture::~log_capture() { captured_lines().str(""); }

std::string log_capture::text() const { return captured_lines().str(); }

bool log_capture::contains(const std::string& line) const
{
    // Whole lines are compared exactly; a partial match needs text().find instead.
    std::istringstream in(text());
    for (std::string each; std::getline(in, each);) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

std::uint16_t packed_pixel(float r, float g, float b)
{
    // Each of Y, U and V is clamped to 0..1, scaled to 31, 63 or 31 and rounded half away from
    // zero, e.g. U of 0.5 gives lround(31.5) = 32.
    const auto yuv = helper::rgb_to_yuv_color(r, g, b);
    const auto unorm = [](float value, int top) {
        return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * static_cast<float>(top)));
    };
    // Y fills bits 15 to 11, U bits 10 to 5 and V bits 4 to 0, so a Y of 1 alone gives 31 << 11 =
    // 0xF800.
    return static_cast<std::uint16_t>(unorm(yuv[0], 31) << 11 | unorm(yuv[1], 63) << 5 | unorm(yuv[2], 31));
}

helper::cpu_frame colour_bars(std::uint64_t width, std::uint64_t height, std::uint64_t shift)
{
    static const float bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                     {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    helper::cpu_frame frame(width * height);
    // The bottom quarter, rounded down, is the ramp: height 96 gives rows 72 to 95, height 17
    // gives rows 13 to 16.
    const std::uint64_t ramp_start = height - height / 4;
    for (std::uint64_t row = 0; row < height; ++row) {
        for (std::uint64_t column = 0; column < width; ++column) {
            std::uint16_t& pixel = frame[row * width + column];
            if (row >= ramp_start) {
                // The ramp runs from 0 at the left column to 1 at the right; a width of 1 gives 0
                // to avoid dividing by zero.
                const float grey = width > 1 ? static_cast<float>(column) / static_cast<float>(width - 1) : 0.0f;
                pixel = packed_pixel(grey, grey, grey);
            } else {
                // The column is moved left by shift with wrap-around, which draws the bars shifted
                // right, and then scaled to one of eight bars. Example, width 160 and shift 20:
                // column 20 maps to 0, so bar 0 (white); column 0 maps to 140 and 140 * 8 / 160 =
                // 7, so black.
                const std::uint64_t bar = (column + width - shift % width) % width * 8 / width;
                pixel = packed_pixel(bars[bar][0], bars[bar][1], bars[bar][2]);
            }
        }
    }
    return frame;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, since the iterator starts at end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

stream_facts probe_stream(const std::filesystem::path& stream)
{
    const auto report = stream.parent_path() / "probe.txt";
    stream_facts facts;
    // -count_frames makes ffprobe decode the whole stream to fill nb_read_frames; a non-zero exit
    // returns all-zero facts.
    if (run_program({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", stream.string()},
                    report) != 0) {
        return facts;
    }
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        // strtoull stops at the first non-digit, so a value that is not a number reads as 0.
        const std::uint64_t value = std::strtoull(line.c_str() + equals + 1, nullptr, 10);
        if (key == "width") facts.width = value;
        if (key == "height") facts.height = value;
        if (key == "nb_read_frames") facts.frames = value;
    }
    return facts;
}

std::vector<decoded_frame> decode_stream(const std::filesystem::path& stream, std::uint64_t width,
                                         std::uint64_t height)
{
    const auto raw = stream.parent_path() / "decoded.yuv";
    // -y overwrites a decoded.yuv left by an earlier decode in the same folder.
    if (run_program({"ffmpeg", "-v", "error", "-y", "-i", stream.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                     raw.string()}) != 0) {
        return {};
    }
    const std::vector<std::uint8_t> bytes = read_file(raw);
    const std::size_t luma = width * height;
    // Each chroma plane is half size, rounded up. Example, 160x96: luma 15360, chroma 80 * 48 =
    // 3840, 23040 bytes a frame. A trailing partial frame is dropped.
    const std::size_t chroma = ((width + 1) / 2) * ((height + 1) / 2);
    std::vector<decoded_frame> frames;
    for (std::size_t offset = 0; offset + luma + 2 * chroma <= bytes.size(); offset += luma + 2 * chroma) {
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        frames.push_back({{at, at + static_cast<std::ptrdiff_t>(luma)},
                          {at + static_cast<std::ptrdiff_t>(luma), at + static_cast<std::ptrdiff_t>(luma + chroma)},
                          {at + static_cast<std::ptrdiff_t>(luma + chroma),
                           at + static_cast<std::ptrdiff_t>(luma + 2 * chroma)}});
    }
    return frames;
}

std::vector<int> nal_unit_types(const std::vector<std::uint8_t>& stream)
{
    std::vector<int> types;
    // Stopping at size - 3 keeps the header byte after a start code in range; a four-byte start
    // code matches at its last three bytes.
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            // The low five bits of the NAL header are the unit type.
            types.push_back(stream[i + 3] & 0x1F);
            // Skips the start code; the loop's increment moves past its 01.
            i += 2;
        }
    }
    return types;
}

} // namespace corvanta::video_testing
