// Devices, textures and pixel patterns for tests that drive the Direct3D stand-in like a game does.
#pragma once

#include "platform/com_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <d3d11.h>
#include <d3d12.h>
#include <d3dcompiler.h>

namespace corvanta::testing {

// Distinct texels of `texel_bytes` each for every (x, y, seed), so a stale or shifted frame shows.
std::vector<std::byte> make_pattern(UINT width, UINT height, UINT texel_bytes, std::uint32_t seed);

// FNV-1a over the bytes: what the reader process prints for the texels it sees.
std::uint64_t fingerprint(const std::vector<std::byte>& bytes);

// The stand-in's adapter at `index` of the DXGI enumeration; null past the last.
com_ptr<IDXGIAdapter1> adapter_at(UINT index);

struct d3d11_setup {
    com_ptr<ID3D11Device> device;
    com_ptr<ID3D11DeviceContext> context;
};

d3d11_setup make_d3d11(IDXGIAdapter* adapter = nullptr);
// A render-target texture such as a back buffer, filled with `texels` (tightly packed rows).
com_ptr<ID3D11Texture2D> make_d3d11_texture(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                                            const std::vector<std::byte>& texels);
void write_d3d11_texture(ID3D11DeviceContext* context, ID3D11Texture2D* texture, const std::vector<std::byte>& texels);
// A multisampled render target such as an older swap chain's back buffer, cleared to `colour` (the
// values its format stores, linear for an sRGB format).
com_ptr<ID3D11Texture2D> make_d3d11_multisampled(const d3d11_setup& d3d, UINT width, UINT height, DXGI_FORMAT format,
                                                 UINT samples, const std::array<float, 4>& colour);
void clear_d3d11_target(const d3d11_setup& d3d, ID3D11Texture2D* target, const std::array<float, 4>& colour);
// The texels of subresource 0 through a staging copy, tightly packed.
std::vector<std::byte> read_d3d11_texture(ID3D11Device* device, ID3D11DeviceContext* context,
                                          ID3D11Texture2D* texture);

// The description the recorder gives its shared copy of a Direct3D 11 back buffer.
D3D11_TEXTURE2D_DESC shared_texture_desc_11(UINT width, UINT height, DXGI_FORMAT format);

// A single-level 2D texture description for Direct3D 12.
D3D12_RESOURCE_DESC texture_desc_12(UINT width, UINT height, DXGI_FORMAT format);
// A Direct3D 12 texture in a shared default heap, as the recorder makes; null when it cannot be made.
com_ptr<ID3D12Resource> make_shared_texture_12(ID3D12Device* device, UINT width, UINT height, DXGI_FORMAT format);

// A device with one queue, allocator, list and fence, used like a game's upload and read-back path.
class d3d12_setup {
public:
    explicit d3d12_setup(IUnknown* adapter = nullptr);
    ~d3d12_setup();
    d3d12_setup(const d3d12_setup&) = delete;
    d3d12_setup& operator=(const d3d12_setup&) = delete;

    ID3D12Device* device() const { return device_.get(); }
    ID3D12CommandQueue* queue() const { return queue_.get(); }

    // A texture in a default heap, as a game's back buffer, filled with `texels`.
    com_ptr<ID3D12Resource> make_texture(UINT width, UINT height, DXGI_FORMAT format,
                                         const std::vector<std::byte>& texels);
    void write_texture(ID3D12Resource* texture, const std::vector<std::byte>& texels);
    std::vector<std::byte> read_texture(ID3D12Resource* texture);
    // Runs one transition barrier of all the texture's subresources.
    void transition_texture(ID3D12Resource* texture, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
    // A buffer of `bytes` in a committed heap of `heap`'s type, made in `state`.
    com_ptr<ID3D12Resource> make_buffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state);

private:
    // Records through `record`, runs the list and waits for the queue.
    template <class Record>
    void run(Record record);

    com_ptr<ID3D12Device> device_;
    com_ptr<ID3D12CommandQueue> queue_;
    com_ptr<ID3D12CommandAllocator> allocator_;
    com_ptr<ID3D12GraphicsCommandList> list_;
    com_ptr<ID3D12Fence> fence_;
    HANDLE event_ = nullptr;
    UINT64 next_value_ = 1;
};

// A game's own direct lists on a setup's queue: they record from an allocator of their own, so a test
// controls when work is handed over and when it waits for it.
class d3d12_lists {
public:
    explicit d3d12_lists(const d3d12_setup& setup);

    ID3D12CommandAllocator* allocator() const { return allocator_.get(); }
    // A new list, open for recording, starting with `initial` as its pipeline state.
    com_ptr<ID3D12GraphicsCommandList> open(ID3D12PipelineState* initial = nullptr);
    // Hands `list` to the queue without waiting for it to run.
    void submit(ID3D12GraphicsCommandList* list);
    // Until everything handed to the queue so far has run.
    void wait_for_queue();

private:
    const d3d12_setup& setup_;
    com_ptr<ID3D12CommandAllocator> allocator_;
    com_ptr<ID3D12Fence> fence_;
    UINT64 signalled_ = 0;
};

// Compiles HLSL as a game's build would; the compiler's messages go to `errors` when given.
HRESULT compile_shader(std::string_view source, const char* entry, const char* target, com_ptr<ID3DBlob>& code,
                       std::string* errors = nullptr);

// Bytes per texel of the formats the tests use.
UINT texel_size(DXGI_FORMAT format);

} // namespace corvanta::testing
