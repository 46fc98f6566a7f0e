// Crash-video encode time: our per-frame encoders (unpacking included) against ffmpeg's H.264 encoder
// (libx264; Debian's ffmpeg has no OpenH264 encoder) on the same frames, unpacked to the same I420
// planes, measured in the same run. Both make every frame an IDR picture in the baseline profile. The
// ffmpeg time includes its start and reading the raw planes from a file. Best of three rounds each; size
// and PSNR against the source planes are printed so that speed is read beside quality.
//   bench_video [frames] [width] [height]      default: 50 frames of 1920 x 1080 (5 fps x 10 s)
#include "helper/cpu_frame.h"
#include "helper/source_encoder.h"
#include "helper/yuv_unpack.h"
#include "testing/fixtures/run_program.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using namespace corvanta::helper;
using corvanta::testing::run_program;
using clock_type = std::chrono::steady_clock;

constexpr std::uint64_t fps = 5;

// A game-like picture: smooth gradients, a few moving shapes and fine noise, packed as the colour pass
// packs it (5-bit Y, 6-bit U, 5-bit V).
cpu_frame synthetic_frame(std::uint64_t width, std::uint64_t height, std::uint64_t index)
{
    std::minstd_rand noise(static_cast<unsigned>(index) + 1);
    cpu_frame frame(width * height);
    const double t = static_cast<double>(index);
    for (std::uint64_t row = 0; row < height; ++row) {
        for (std::uint64_t column = 0; column < width; ++column) {
            const double x = static_cast<double>(column) / static_cast<double>(width);
            const double y = static_cast<double>(row) / static_cast<double>(height);
            double r = 0.5 + 0.4 * std::sin(6.0 * x + 0.3 * t);
            double g = 0.3 + 0.5 * y;
            double b = 0.5 + 0.4 * std::cos(5.0 * y - 0.2 * t);
            const double cx = x - 0.5 - 0.3 * std::sin(0.4 * t);
            const double cy = y - 0.5;
            if (cx * cx + cy * cy < 0.02) {
                r = 0.9, g = 0.8, b = 0.1;
            }
            const double grain = static_cast<double>(noise() % 100) / 2000.0;
            const auto yuv = rgb_to_yuv_color(static_cast<float>(std::min(1.0, r + grain)),
                                              static_cast<float>(std::min(1.0, g + grain)),
                                              static_cast<float>(std::min(1.0, b + grain)));
            const auto unorm = [](float value, int top) {
                return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * static_cast<float>(top)));
            };
            frame[row * width + column] =
                static_cast<std::uint16_t>(unorm(yuv[0], 31) << 11 | unorm(yuv[1], 63) << 5 | unorm(yuv[2], 31));
        }
    }
    return frame;
}

// Runs a program found on PATH (no shell); its standard error goes to `errors` when given. Its exit code,
// or -1 when it could not run.
// Average PSNR of a stream against the planes it was made from, by ffmpeg's psnr filter; 0 when unknown.
double psnr(const std::filesystem::path& stream, const std::filesystem::path& raw, std::uint64_t width,
            std::uint64_t height)
{
    const auto report = stream.parent_path() / "psnr.txt";
    // One rate forced on both inputs, so that the filter pairs the pictures one to one.
    const std::string rate = std::to_string(fps);
    run_program({"ffmpeg", "-v", "info", "-r", rate, "-i", stream.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                 "-s", std::to_string(width) + "x" + std::to_string(height), "-r", rate, "-i", raw.string(), "-lavfi",
                 "psnr", "-f", "null", "-"},
                {}, report);
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find("average:"); at != std::string::npos) {
            return std::strtod(line.c_str() + at + 8, nullptr);
        }
    }
    return 0.0;
}

// The best of three rounds; a body that returns a time point is timed from it (its set-up left out).
template <class F>
double best_ms(F&& body)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        auto start = clock_type::now();
        if constexpr (std::is_same_v<decltype(body()), clock_type::time_point>) {
            start = body();
        } else {
            body();
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
    const std::uint64_t width = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1920;
    const std::uint64_t height = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1080;
    if (count == 0 || width < 16 || height < 16 || width % 2 != 0 || height % 2 != 0) {
        std::fprintf(stderr, "usage: bench_video [frames >= 1] [even width >= 16] [even height >= 16]\n");
        return 2;
    }

    frame_list frames;
    for (std::uint64_t i = 0; i < count; ++i) {
        frames.push_back(synthetic_frame(width, height, i));
    }

    // ffmpeg reads the very planes our encoders are given.
    const auto folder = std::filesystem::temp_directory_path() / ("corvanta_video_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto raw = folder / "frames.yuv";
    const auto output = folder / "ffmpeg.h264";
    {
        std::ofstream file(raw, std::ios::binary);
        for (const auto& frame : frames) {
            i420_picture planes(width, height);
            rgb_to_yv12(frame.data(), width, height, planes.y.data(), planes.u.data(), planes.v.data());
            for (const auto* plane : {&planes.y, &planes.u, &planes.v}) {
                file.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size()));
            }
        }
    }
    const auto ffmpeg = [&](const char* preset, const char* threads) {
        return std::vector<std::string>{"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                        "-s", std::to_string(width) + "x" + std::to_string(height), "-r",
                                        std::to_string(fps), "-i", raw.string(), "-c:v", "libx264", "-profile:v",
                                        "baseline", "-g", "1", "-preset", preset, "-threads", threads,
                                        output.string()};
    };
    if (run_program(ffmpeg("ultrafast", "0")) != 0) {
        std::fprintf(stderr, "ffmpeg with libx264 did not run\n");
        std::filesystem::remove_all(folder);
        return 1;
    }

    std::printf("%llu frames of %llux%llu, %u processors; every frame an IDR picture, baseline profile\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height), std::thread::hardware_concurrency());
    std::printf("%-42s %10s %9s %10s %8s %12s\n", "encoder", "ms", "ms/frame", "bytes", "PSNR dB", "ratio ours/x");
    const auto row = [&](const std::string& name, double ms, const std::filesystem::path& stream, double ours_ms) {
        std::printf("%-42s %10.1f %9.2f %10llu %8.2f %12.2f\n", name.c_str(), ms, ms / static_cast<double>(count),
                    static_cast<unsigned long long>(std::filesystem::file_size(stream)),
                    psnr(stream, raw, width, height), ours_ms / ms);
    };
    const auto ours_stream = folder / "ours.h264";
    for (const bool multithreaded : {true, false}) {
        std::vector<encoded_frame> ours;
        const std::size_t encoders = multithreaded ? std::thread::hardware_concurrency() : 0;
        // The frames are handed to the encoders without a copy.
        const double ours_ms = best_ms([&] {
            frame_list round = frames;
            const frame_source source{round.size(), [&](std::size_t position) { return std::move(round[position]); }};
            const auto start = clock_type::now();
            ours = encode_source(source, width, height, fps, encoders).frames;
            return start;
        });
        {
            std::ofstream file(ours_stream, std::ios::binary);
            for (const auto& bytes : ours) {
                file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
        const char* threads = multithreaded ? "0" : "1";
        row(multithreaded ? "ours, pool" : "ours, one thread", ours_ms, ours_stream, ours_ms);
        for (const char* preset : {"ultrafast", "medium"}) {
            const double ffmpeg_ms = best_ms([&] { run_program(ffmpeg(preset, threads)); });
            row(std::string("ffmpeg libx264 -preset ") + preset + " -threads " + threads, ffmpeg_ms, output, ours_ms);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
