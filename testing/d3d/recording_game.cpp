// A game that renders with Direct3D 11 or 12 and hands its back buffer to the kit every frame, driven
// line by line so that tests can play its frames, keys and crash:
//   recording_game <dx11|dx12> <adapter index> <folder> [helper program]
// <folder> holds the kit's ini file "corvanta.ini" (recording settings) and receives the crash folders.
// Commands, each answered with one line:
//   name                   "name <shared block name>"
//   frame <r> <g> <b>      fills the back buffer with that encoded colour, update_backbuffer_texture,
//                          engine_tick: "ok <result>", or "raised" when the kit raised its exception
//   resize <w> <h>         a new back buffer of that size: "ok"
//   buffer <format> <n>    a new back buffer of that DXGI format number and n samples (Direct3D 11
//                          only for n > 1): "ok"
//   key <index> <0|1>      update_key_input: "ok"
//   crash                  handle_crash: "crashed <crash folder>", then the game ends with exit code 3
// Like most games it leaves the kit's gpu_device_id setting alone.
#include <corvanta/corvanta.h>

#include "capture/shared_mem_manager.h"
#include "core/singleton.h"
#include "testing/d3d/d3d_fixtures.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using corvanta::com_ptr;
namespace testing = corvanta::testing;

namespace {

// What a clear must write for the texel to hold `encoded`: an sRGB target encodes the linear value.
float clear_value(int encoded, DXGI_FORMAT format)
{
    const float value = static_cast<float>(encoded) / 255.0f;
    if (format != DXGI_FORMAT_R8G8B8A8_UNORM_SRGB && format != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB) {
        return value;
    }
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

std::vector<std::byte> solid(UINT width, UINT height, int r, int g, int b)
{
    std::vector<std::byte> texels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = static_cast<std::byte>(r);
        texels[i + 1] = static_cast<std::byte>(g);
        texels[i + 2] = static_cast<std::byte>(b);
        texels[i + 3] = std::byte{255};
    }
    return texels;
}

class game {
public:
    game(bool d3d12, com_ptr<IDXGIAdapter1> adapter) : d3d12_(d3d12)
    {
        if (d3d12_) {
            d3d12_setup_ = std::make_unique<testing::d3d12_setup>(adapter.get());
        } else {
            d3d11_ = testing::make_d3d11(adapter.get());
        }
        resize(320, 240);
    }

    void resize(UINT width, UINT height)
    {
        width_ = width;
        height_ = height;
        make_back_buffer();
    }

    void change_buffer(DXGI_FORMAT format, UINT samples)
    {
        format_ = format;
        samples_ = samples;
        make_back_buffer();
    }

    int frame(int r, int g, int b)
    {
        const auto picture = solid(width_, height_, r, g, b);
        corvanta::error::code result;
        if (samples_ > 1) {
            testing::clear_d3d11_target(d3d11_, back_buffer_11_.get(),
                                        {clear_value(r, format_), clear_value(g, format_), clear_value(b, format_), 1});
            result = corvanta::update_backbuffer_texture(back_buffer_11_.get());
        } else if (d3d12_) {
            d3d12_setup_->write_texture(back_buffer_12_.get(), picture);
            result = corvanta::update_backbuffer_texture(back_buffer_12_.get());
        } else {
            testing::write_d3d11_texture(d3d11_.context.get(), back_buffer_11_.get(), picture);
            result = corvanta::update_backbuffer_texture(back_buffer_11_.get());
        }
        corvanta::engine_tick(0.05f);
        corvanta::tick(0.05f);
        return static_cast<int>(result);
    }

private:
    void make_back_buffer()
    {
        const auto black = solid(width_, height_, 0, 0, 0);
        if (samples_ > 1) {
            back_buffer_11_ = testing::make_d3d11_multisampled(d3d11_, width_, height_, format_, samples_, {0, 0, 0, 1});
        } else if (d3d12_) {
            back_buffer_12_ = d3d12_setup_->make_texture(width_, height_, format_, black);
        } else {
            back_buffer_11_ = testing::make_d3d11_texture(d3d11_.device.get(), width_, height_, format_, black);
        }
    }

    bool d3d12_;
    DXGI_FORMAT format_ = DXGI_FORMAT_R8G8B8A8_UNORM;
    UINT samples_ = 1;
    testing::d3d11_setup d3d11_;
    std::unique_ptr<testing::d3d12_setup> d3d12_setup_;
    com_ptr<ID3D11Texture2D> back_buffer_11_;
    com_ptr<ID3D12Resource> back_buffer_12_;
    UINT width_ = 0;
    UINT height_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: recording_game <dx11|dx12> <adapter index> <folder> [helper program]\n";
        return 2;
    }
    // Answers go to the test through a descriptor of their own: the helper the kit starts inherits
    // standard output and must not write into the answers.
    FILE* answers = fdopen(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3), "w");
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, STDOUT_FILENO);

    const bool d3d12 = std::string(argv[1]) == "dx12";
    auto adapter = testing::adapter_at(static_cast<UINT>(std::stoul(argv[2])));
    const std::filesystem::path folder = argv[3];

    corvanta::config_set_enable_sdk(true);
    corvanta::config_set_config_path((folder / "corvanta.ini").c_str());
    corvanta::config_set_crash_folder(folder.c_str());
    corvanta::config_set_crash_guid("recording-game-");
    corvanta::config_set_pid(static_cast<unsigned int>(getpid()));
    if (argc > 4) {
        corvanta::config_set_corvanta_helper_path(argv[4]);
    }
    // The recording getters read the ini file into the settings the recorder and the monitor use.
    corvanta::config_get_fps();
    corvanta::config_get_kps();
    corvanta::config_get_total_second();
    corvanta::config_get_store_crash_video();
    corvanta::init_module(d3d12 ? corvanta::graphics_api::d3d12 : corvanta::graphics_api::d3d11);
    const char* key_names[] = {"W", "A"};
    corvanta::setup_key_input(key_names, 2);

    game playing(d3d12, adapter);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream command(line);
        std::string word;
        command >> word;
        if (word == "name") {
            const auto manager = corvanta::singleton<corvanta::shared_mem::windows_impl>::get();
            std::fprintf(answers, "name %s\n", manager ? manager->name().c_str() : "");
        } else if (word == "frame") {
            int r = 0, g = 0, b = 0;
            command >> r >> g >> b;
            try {
                std::fprintf(answers, "ok %d\n", playing.frame(r, g, b));
            } catch (const corvanta::error::exception&) {
                std::fprintf(answers, "raised\n");
            }
        } else if (word == "resize") {
            UINT width = 0, height = 0;
            command >> width >> height;
            playing.resize(width, height);
            std::fprintf(answers, "ok\n");
        } else if (word == "buffer") {
            UINT format = 0, samples = 1;
            command >> format >> samples;
            playing.change_buffer(static_cast<DXGI_FORMAT>(format), samples);
            std::fprintf(answers, "ok\n");
        } else if (word == "key") {
            int key = 0, pressed = 0;
            command >> key >> pressed;
            corvanta::update_key_input(static_cast<std::uint8_t>(key), pressed != 0);
            std::fprintf(answers, "ok\n");
        } else if (word == "crash") {
            corvanta::handle_crash();
            std::fprintf(answers, "crashed %s\n", corvanta::config_get_crash_folder());
            std::fflush(answers);
            // The game ends with a failure code, but cleanly, so the test leaves no shared memory behind.
            corvanta::shutdown_module();
            return 3;
        } else {
            std::fprintf(answers, "unknown\n");
        }
        std::fflush(answers);
    }
    corvanta::shutdown_module();
    return 0;
}
