// Opens a texture that another process shares and reports what it holds, one command per line:
//   open11 <adapter> <shared handle in hex>   Direct3D 11, by the DXGI shared handle
//   open12 <adapter> <name>                   Direct3D 12, by the shared handle's name
//   read                                      the texels now in the opened texture
// Answers "ok", "error <HRESULT>" or "texels <width> <height> <format> <fingerprint>".
#include "testing/d3d/d3d_fixtures.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

using corvanta::com_ptr;
namespace testing = corvanta::testing;

namespace {

// Negative HRESULTs print as their unsigned bit pattern, zero-padded to eight hex digits with no
// "0x".
std::string failure(HRESULT result)
{
    char text[32];
    std::snprintf(text, sizeof text, "error %08x", static_cast<unsigned>(result));
    return text;
}

// The format prints as its DXGI_FORMAT enum number, and only the fingerprint is hex because
// std::hex comes after the decimal fields.
std::string texels_line(UINT width, UINT height, DXGI_FORMAT format, const std::vector<std::byte>& texels)
{
    std::ostringstream line;
    line << "texels " << width << ' ' << height << ' ' << format << ' ' << std::hex << testing::fingerprint(texels);
    return line.str();
}

// Each texture is declared after the setup that made it, so it is released before its device.
// Since open11 and open12 both reset the whole struct first, at most one texture is set.
struct opened_texture {
    std::optional<testing::d3d11_setup> d3d11;
    com_ptr<ID3D11Texture2D> texture11;
    std::unique_ptr<testing::d3d12_setup> d3d12;
    com_ptr<ID3D12Resource> texture12;
};

std::string open11(opened_texture& opened, UINT adapter, unsigned long long handle)
{
    // Resetting drops any earlier texture and device. If the open then fails, no texture is left
    // and read answers "error nothing open".
    opened = {};
    auto chosen = testing::adapter_at(adapter);
    opened.d3d11 = testing::make_d3d11(chosen.get());
    com_ptr<IDXGIResource> resource;
    // The hex number from the command line is used directly as the DXGI shared handle value.
    const auto result = opened.d3d11->device->OpenSharedResource(reinterpret_cast<HANDLE>(handle),
                                                                 IID_PPV_ARGS(resource.put()));
    if (FAILED(result)) {
        return failure(result);
    }
    const auto queried = resource->QueryInterface(IID_PPV_ARGS(opened.texture11.put()));
    return FAILED(queried) ? failure(queried) : "ok";
}

std::string open12(opened_texture& opened, UINT adapter, const std::string& name)
{
    opened = {};
    auto chosen = testing::adapter_at(adapter);
    opened.d3d12 = std::make_unique<testing::d3d12_setup>(chosen.get());
    // Each char is widened on its own, so the name passes through correctly only as ASCII.
    const std::wstring wide(name.begin(), name.end());
    HANDLE handle = nullptr;
    auto result = opened.d3d12->device()->OpenSharedHandleByName(wide.c_str(), GENERIC_ALL, &handle);
    if (FAILED(result)) {
        return failure(result);
    }
    result = opened.d3d12->device()->OpenSharedHandle(handle, IID_PPV_ARGS(opened.texture12.put()));
    // The named handle is closed whatever OpenSharedHandle returned; only the resource pointer is
    // kept.
    CloseHandle(handle);
    return FAILED(result) ? failure(result) : "ok";
}

std::string read(opened_texture& opened)
{
    // Read-back goes through the device that opened the texture, via a staging copy in tightly
    // packed rows.
    if (opened.texture11) {
        D3D11_TEXTURE2D_DESC desc{};
        opened.texture11->GetDesc(&desc);
        return texels_line(desc.Width, desc.Height, desc.Format,
                           testing::read_d3d11_texture(opened.d3d11->device.get(), opened.d3d11->context.get(),
                                                       opened.texture11.get()));
    }
    if (opened.texture12) {
        // The Direct3D 12 width is 64-bit and is narrowed to UINT for the answer line.
        const auto desc = opened.texture12->GetDesc();
        return texels_line(static_cast<UINT>(desc.Width), desc.Height, desc.Format,
                           opened.d3d12->read_texture(opened.texture12.get()));
    }
    return "error nothing open";
}

} // namespace

int main()
{
    opened_texture opened;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string answer;
        // A thrown std::exception becomes an "error" answer, so the reader keeps serving later
        // lines.
        try {
            if (command == "open11") {
                UINT adapter = 0;
                unsigned long long handle = 0;
                // std::hex is applied only after the adapter, so the adapter reads as decimal and
                // the handle as hex.
                words >> adapter >> std::hex >> handle;
                answer = open11(opened, adapter, handle);
            } else if (command == "open12") {
                UINT adapter = 0;
                std::string name;
                words >> adapter >> name;
                answer = open12(opened, adapter, name);
            } else if (command == "read") {
                answer = read(opened);
            } else if (command == "quit") {
                // "quit" ends the process without an answer line.
                return 0;
            } else {
                answer = "error unknown command";
            }
        } catch (const std::exception& failure) {
            answer = std::string("error ") + failure.what();
        }
        // std::endl flushes, so the test reading the pipe sees each answer as soon as it is
        // written.
        std::cout << answer << std::endl;
    }
    return 0;
}
