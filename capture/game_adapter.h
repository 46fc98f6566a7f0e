// Which adapter the helper opens the shared texture on: the one the game's device runs on, unless the
// game named one in its gpu_device_id setting.
#pragma once

#include <cstdint>

#include <d3d11.h>
#include <d3d12.h>

namespace corvanta::shared_mem {
class windows_impl;
}

namespace corvanta::crash_video {

// An adapter as the block names it: its LUID (as shared_mem::luid_value packs it), which tells two
// cards of one model apart, and its PCI device id, which is all an older helper reads. Zero when
// unknown.
struct adapter_identity {
    std::uint64_t luid = 0;
    std::uint32_t device_id = 0;
};

adapter_identity adapter_of(ID3D11Device* device);
adapter_identity adapter_of(ID3D12Device* device);

// Writes the adapter into the block before the texture handle is published. A game's own
// gpu_device_id setting wins: then the block names that device id and no LUID.
void publish_adapter(shared_mem::windows_impl& block, const adapter_identity& game_device);

} // namespace corvanta::crash_video
