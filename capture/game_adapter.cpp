/*
 * Finds the adapter a Direct3D 11 or 12 device runs on, as a LUID packed by luid_value plus a PCI
 * device id, and writes it into the shared block. The Direct3D 11 path goes from the device to its
 * DXGI adapter, while the Direct3D 12 path looks the device's LUID up in a new factory.
 * publish_adapter lets a nonzero configured gpu_device_id replace both.
 */
#include "capture/game_adapter.h"

#include "capture/helper_shared_block.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "platform/com_ptr.h"

#include <dxgi1_4.h>

namespace corvanta::crash_video {
namespace {

adapter_identity identity_of(IDXGIAdapter1* adapter)
{
    DXGI_ADAPTER_DESC1 desc{};
    // A null adapter or a failed description gives the all-zero identity, which the block reads as
    // unknown.
    if (!adapter || FAILED(adapter->GetDesc1(&desc))) {
        return {};
    }
    return {shared_mem::luid_value(desc.AdapterLuid.LowPart, desc.AdapterLuid.HighPart), desc.DeviceId};
}

} // namespace

adapter_identity adapter_of(ID3D11Device* device)
{
    com_ptr<IDXGIDevice> dxgi_device;
    com_ptr<IDXGIAdapter> adapter;
    com_ptr<IDXGIAdapter1> adapter1;
    if (!device || FAILED(device->QueryInterface(IID_PPV_ARGS(dxgi_device.put()))) ||
        FAILED(dxgi_device->GetAdapter(adapter.put())) ||
        FAILED(adapter->QueryInterface(IID_PPV_ARGS(adapter1.put())))) {
        return {};
    }
    return identity_of(adapter1.get());
}

adapter_identity adapter_of(ID3D12Device* device)
{
    if (!device) {
        return {};
    }
    const LUID luid = device->GetAdapterLuid();
    // The device id, for a helper that reads only that, comes from the adapter with this LUID.
    com_ptr<IDXGIFactory4> factory;
    com_ptr<IDXGIAdapter1> adapter;
    if (SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put()))) &&
        SUCCEEDED(factory->EnumAdapterByLuid(luid, IID_PPV_ARGS(adapter.put())))) {
        return identity_of(adapter.get());
    }
    // If the factory or the lookup fails, the LUID is still known, so only the device id stays 0.
    return {shared_mem::luid_value(luid.LowPart, luid.HighPart), 0};
}

void publish_adapter(shared_mem::windows_impl& block, const adapter_identity& game_device)
{
    // A nonzero setting wins and the LUID is cleared, so the helper matches by device id alone; 0
    // means unset.
    if (const std::uint32_t configured = config::get(config::gpu_device_id); configured != 0) {
        block.set_gpu_device_id(configured);
        block.set_adapter_luid(0);
        return;
    }
    block.set_gpu_device_id(game_device.device_id);
    block.set_adapter_luid(game_device.luid);
}

} // namespace corvanta::crash_video
