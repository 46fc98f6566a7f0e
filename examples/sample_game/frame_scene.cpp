/*
 * Drives a Direct3D 11 render loop on a hardware device with a 640x360 RGBA render-target texture.
 * Each 33 ms frame paints pixels on the CPU and uploads them into the texture. It then passes the
 * texture to update_backbuffer_texture, sets two key states, reports profiling numbers and runs
 * engine_tick and tick before sleeping to the frame's end. released<T> frees the texture, context
 * and device in that order when the scene returns, skipping any that were never created.
 */
#include "frame_scene.h"

#include <corvanta/corvanta.h>
#include <d3d11.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr unsigned width = 640;
constexpr unsigned height = 360;

template <class T>
struct released {
    T* pointer = nullptr;
    ~released()
    {
        if (pointer) {
            pointer->Release();
        }
    }
};

// Colour bars that scroll one column per frame, with a white block standing for the player.
void paint(std::vector<std::uint32_t>& pixels, unsigned frame)
{
    static constexpr std::uint32_t bars[] = {0xFFFFFFFF, 0xFF00FFFF, 0xFFFFFF00, 0xFF00FF00,
                                             0xFFFF00FF, 0xFF0000FF, 0xFFFF0000, 0xFF000000};
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // bar runs from 0 to 7, each bar is 80 pixels wide, and the pattern moves 4 pixels per
            // frame: at frame 0, x = 80 gives 80 * 8 / 640 = 1.
            const unsigned bar = ((x + frame * 4) % width) * 8 / width;
            // The 32-pixel block steps one cell every 4 frames, wraps after 20 cells and covers
            // rows 180 to 211.
            const bool player = x / 32 == (frame / 4) % (width / 32) && y >= height / 2 && y < height / 2 + 32;
            pixels[std::size_t{y} * width + x] = player ? 0xFFFFFFFF : bars[bar];
        }
    }
}

// The recorder's set-up raises error::exception when the device refuses what it needs; the game goes on
// without crash video then, and says why once.
bool copy_back_buffer(ID3D11Texture2D* back_buffer)
{
    // Static, so the reason is printed once per process however many frames fail.
    static bool reported = false;
    try {
        return corvanta::update_backbuffer_texture(back_buffer) == corvanta::error::code::ok;
    } catch (const corvanta::error::exception& failure) {
        if (!reported) {
            std::printf("frames: no crash video: %s\n", failure.text.c_str());
            reported = true;
        }
        return false;
    }
}

} // namespace

void run_frame_scene(double seconds)
{
    released<ID3D11Device> device;
    released<ID3D11DeviceContext> context;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                                 &device.pointer, nullptr, &context.pointer))) {
        std::printf("frames: no Direct3D 11 device\n");
        return;
    }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // Four bytes per pixel, matching one uint32 per pixel and the 2560-byte row pitch given to
    // UpdateSubresource.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    released<ID3D11Texture2D> back_buffer;
    if (FAILED(device.pointer->CreateTexture2D(&desc, nullptr, &back_buffer.pointer))) {
        std::printf("frames: no back buffer\n");
        return;
    }

    const char* key_names[] = {"W", "A", "S", "D", "Space"};
    // Five names give indices 0 to 4; index 3 below is "D" and index 4 is "Space".
    corvanta::setup_key_input(key_names, 5);

    using clock = std::chrono::steady_clock;
    constexpr auto frame_time = std::chrono::milliseconds(33);
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    const auto start = clock::now();
    unsigned frame = 0;
    int copy_failures = 0;
    for (; clock::now() - start < std::chrono::duration<double>(seconds); ++frame) {
        const auto frame_start = clock::now();
        paint(pixels, frame);
        context.pointer->UpdateSubresource(back_buffer.pointer, 0, nullptr, pixels.data(), width * 4, 0);
        if (!copy_back_buffer(back_buffer.pointer)) {
            ++copy_failures;
        }
        // The player walks right for a second, then jumps now and then.
        corvanta::update_key_input(3, (frame / 30) % 2 == 0);
        corvanta::update_key_input(4, frame % 45 < 5);
        corvanta::update_profiling_basic_data(0.033f, 0.010f, 0);
        corvanta::engine_tick(0.033f);
        corvanta::tick(0.033f);
        // A frame slower than 33 ms gets no sleep. The loop ends by wall time, so 4 seconds give
        // about 121 frames.
        std::this_thread::sleep_until(frame_start + frame_time);
    }
    std::printf("frames: %u frames of %ux%u shared with the helper, %d copies failed\n", frame, width, height,
                copy_failures);
}
