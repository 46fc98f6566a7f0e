// Reads a GPU texture back into a cpu_image: a CPU-readable copy is made (multisampled textures are
// resolved first), the GPU is waited for, and the rows are copied out. Runs on the calling thread.
#pragma once

#include "helper/cpu_image.h"

#include <d3d11.h>
#include <d3d12.h>

namespace corvanta::helper {

// On the device's immediate context. A failure leaves the image empty.
HRESULT read_back_texture_d3d11(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Resource* texture,
                                cpu_image& image);

// Recorded on objects of its own and run on `queue` after the work already queued there; blocks until
// the GPU has made the copy. `state_before` is the texture's state now, `state_after` the one to leave
// it in. A failure leaves the image empty.
HRESULT read_back_texture_d3d12(ID3D12CommandQueue* queue, ID3D12Resource* texture, bool is_cube_map,
                                cpu_image& image, D3D12_RESOURCE_STATES state_before,
                                D3D12_RESOURCE_STATES state_after);

} // namespace corvanta::helper
