// Reads a GPU texture back into a cpu_image: a CPU-readable copy is made (multisampled textures are
// resolved first), the GPU is waited for, and the rows are copied out. Runs on the calling thread.
#pragma once

#include "helper/cpu_image.h"
#include "platform/com_ptr.h"

#include <d3d11.h>
#include <d3d12.h>

namespace corvanta::helper {

struct d3d12_readback_layout;

// Reads textures back one after another on the device's immediate context, keeping the CPU-readable
// copy from one read to the next while the textures share a description: a crash save reads a whole
// ring of frames of one size and format, and a new copy for each frame would cost more than the read.
// An image given to read() keeps its pixel block when the texture's layout is the one it already has.
class texture_reader_d3d11 {
public:
    texture_reader_d3d11(ID3D11Device* device, ID3D11DeviceContext* context);

    // A failure leaves the image empty.
    HRESULT read(ID3D11Resource* texture, cpu_image& image);

private:
    com_ptr<ID3D11Device> device_;
    com_ptr<ID3D11DeviceContext> context_;
    com_ptr<ID3D11Resource> staging_;
};

// Reads textures back one after another on `queue`, each after the work already queued there, keeping
// its command allocator, list, fence and readback buffer from one read to the next; each read blocks
// until the GPU has made its copy, so the next one may reuse them. Images are kept as above.
class texture_reader_d3d12 {
public:
    explicit texture_reader_d3d12(ID3D12CommandQueue* queue);

    // `state_before` is the texture's state now, `state_after` the one to leave it in. A failure leaves
    // the image empty.
    HRESULT read(ID3D12Resource* texture, bool is_cube_map, cpu_image& image, D3D12_RESOURCE_STATES state_before,
                 D3D12_RESOURCE_STATES state_after);

private:
    HRESULT create_commands();
    HRESULT readback_buffer(UINT64 bytes);
    // Copies the texture into the readback buffer on the queue and waits until the GPU has done it.
    HRESULT copy_to_readback(ID3D12Resource* texture, const D3D12_RESOURCE_DESC& desc,
                             D3D12_RESOURCE_STATES state_before, D3D12_RESOURCE_STATES state_after,
                             const d3d12_readback_layout& layout);

    com_ptr<ID3D12CommandQueue> queue_;
    com_ptr<ID3D12Device> device_;
    com_ptr<ID3D12CommandAllocator> allocator_;
    com_ptr<ID3D12GraphicsCommandList> list_; // closed between reads
    com_ptr<ID3D12Fence> fence_;
    UINT64 fence_value_ = 0; // the last value signalled
    com_ptr<ID3D12Resource> readback_;
    UINT64 readback_bytes_ = 0;
};

// One read with a reader of its own.
HRESULT read_back_texture_d3d11(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Resource* texture,
                                cpu_image& image);

// One read with a reader of its own.
HRESULT read_back_texture_d3d12(ID3D12CommandQueue* queue, ID3D12Resource* texture, bool is_cube_map,
                                cpu_image& image, D3D12_RESOURCE_STATES state_before,
                                D3D12_RESOURCE_STATES state_after);

} // namespace corvanta::helper
