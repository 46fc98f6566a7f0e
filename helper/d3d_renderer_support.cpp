/*
 * Picks the DXGI adapter a renderer's device is made on, computes the scale that fits a source
 * into the video at its own aspect ratio, and turns backslashes in a folder into slashes. The
 * three functions share no state and need no particular call order.
 */
#include "helper/d3d_renderer_support.h"

#include <algorithm>

namespace corvanta::helper {

com_ptr<IDXGIAdapter1> adapter_for(IDXGIFactory1* factory, std::uint64_t luid, std::uint32_t device_id)
{
    com_ptr<IDXGIFactory4> factory4;
    if (luid != 0 && SUCCEEDED(factory->QueryInterface(IID_PPV_ARGS(factory4.put())))) {
        // The 64-bit value splits into the LUID's low 32 bits and its high part:
        // 0x0000000100000002 asks for LowPart 2, HighPart 1.
        const LUID wanted{static_cast<DWORD>(luid), static_cast<LONG>(luid >> 32)};
        com_ptr<IDXGIAdapter1> adapter;
        if (SUCCEEDED(factory4->EnumAdapterByLuid(wanted, IID_PPV_ARGS(adapter.put()))) && adapter) {
            return adapter;
        }
    }
    // Reached when luid is 0, when the factory has no IDXGIFactory4, or when no adapter has that
    // LUID. The first adapter in enumeration order whose device id matches wins.
    for (UINT index = 0;; ++index) {
        com_ptr<IDXGIAdapter1> adapter;
        // DXGI_ERROR_NOT_FOUND past the last adapter; any other failure ends the search as well.
        if (FAILED(factory->EnumAdapters1(index, adapter.put())) || !adapter) {
            return {};
        }
        DXGI_ADAPTER_DESC1 desc{};
        if (SUCCEEDED(adapter->GetDesc1(&desc)) && desc.DeviceId == device_id) {
            return adapter;
        }
    }
}

std::array<float, 4> aspect_fit_scale(std::uint64_t source_width, std::uint64_t source_height, std::uint64_t width,
                                      std::uint64_t height)
{
    // A zero height would divide by zero, so the source then fills the target unscaled.
    if (source_height == 0 || height == 0) {
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
    const float source_aspect = static_cast<float>(source_width) / static_cast<float>(source_height);
    const float video_aspect = static_cast<float>(width) / static_cast<float>(height);
    // When the video is wider than the source, x shrinks: a 4:3 source in a 16:9 video gives x =
    // 1.333 / 1.778 = 0.75, with bars left and right. Otherwise y shrinks, with bars at top and
    // bottom.
    if (video_aspect > source_aspect) {
        return {source_aspect / video_aspect, 1.0f, 1.0f, 1.0f};
    }
    return {1.0f, video_aspect / source_aspect, 1.0f, 1.0f};
}

std::wstring with_forward_slashes(std::wstring folder)
{
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    return folder;
}

} // namespace corvanta::helper
