/*
 * Helpers for Direct3D 11 and 12 tests: creating devices, textures and buffers, filling them with
 * a reproducible byte pattern, reading them back as tightly packed rows and hashing the result.
 * Failures of most calls become std::runtime_error through check, carrying the call name and the
 * HRESULT in hex. d3d12_setup owns a device, a direct queue and one reusable command list; its run
 * method records into that list, submits it and blocks on a fence until the GPU finishes, and its
 * upload, readback and transition methods each go through run. d3d12_lists adds a separate
 * allocator and fence on the same device and queue for tests that record their own lists.
 */
#include "testing/d3d/d3d_fixtures.h"

#include "helper/d3d12_transition.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace corvanta::testing {
namespace {

void check(HRESULT result, const char* what)
{
    if (FAILED(result)) {
        char text[160];
        // The HRESULT is printed as 8-digit unsigned hex, so a failure code reads the same as in
        // the platform headers.
        std::snprintf(text, sizeof text, "%s failed: 0x%08x", what, static_cast<unsigned>(result));
        throw std::runtime_error(text);
    }
}

D3D12_HEAP_PROPERTIES default_heap()
{
    // Default heap with CPU page and memory pool left to the heap type; creation and visible node
    // masks of 1 select the single adapter node.
    return {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
}

// One plain 2D texture of default usage, bound to nothing yet.
D3D11_TEXTURE2D_DESC texture_desc_11(UINT width, UINT height, DXGI_FORMAT format)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    return desc;
}

} // namespace

// An empty pointer means no factory or no adapter at that index; callers test the result instead
// of catching an exception.
com_ptr<IDXGIAdapter1> adapter_at(UINT index)
{
    com_ptr<IDXGIFactory1> factory;
    com_ptr<IDXGIAdapter1> adapter;
    if (SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put())))) {
        factory->EnumAdapters1(index, adapter.put());
    }
    return adapter;
}

d3d12_lists::d3d12_lists(const d3d12_setup& setup) : setup_(setup)
{
    check(setup.device()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator_.put())),
          "CreateCommandAllocator");
    check(setup.device()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence_.put())), "CreateFence");
}

com_ptr<ID3D12GraphicsCommandList> d3d12_lists::open(ID3D12PipelineState* initial)
{
    com_ptr<ID3D12GraphicsCommandList> list;
    // The list comes back open for recording, starting from initial (which may be null); it has to
    // be closed before submit.
    check(setup_.device()->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.get(), initial,
                                             IID_PPV_ARGS(list.put())),
          "CreateCommandList");
    return list;
}

void d3d12_lists::submit(ID3D12GraphicsCommandList* list)
{
    ID3D12CommandList* lists[] = {list};
    // Submission does not wait; call wait_for_queue before reading results or releasing what the
    // list uses.
    setup_.queue()->ExecuteCommandLists(1, lists);
}

void d3d12_lists::wait_for_queue()
{
    // Each call signals a value one higher than the last; with a null event, SetEventOnCompletion
    // blocks until the fence reaches it, so this returns only after all earlier work on the queue.
    check(setup_.queue()->Signal(fence_.get(), ++signalled_), "Signal");
    check(fence_->SetEventOnCompletion(signalled_, nullptr), "SetEventOnCompletion");
}

HRESULT compile_shader(std::string_view source, const char* entry, const char* target, com_ptr<ID3DBlob>& code,
                       std::string* errors)
{
    com_ptr<ID3DBlob> messages;
    // No file name, defines, include handler or flags; the compiler's messages, warnings included,
    // can come back in messages even when compilation succeeds.
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, target, 0, 0,
                                      code.put(), messages.put());
    // Messages are copied only when the caller asked for them and the compiler produced any.
    if (errors && messages) {
        *errors = static_cast<const char*>(messages->GetBufferPointer());
    }
    // The HRESULT is returned rather than checked, so a test can expect a compile failure.
    return result;
}

UINT texel_size(DXGI_FORMAT format)
{
    // Formats not listed count as 4 bytes per texel; this size sets the row pitches used below.
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return 8;
    case DXGI_FORMAT_B5G6R5_UNORM:
        return 2;
    default:
        return 4;
    }
}

std::vector<std::byte> make_pattern(UINT width, UINT height, UINT texel_bytes, std::uint32_t seed)
{
    std::vector<std::byte> texels(std::size_t{width} * height * texel_bytes);
    // The seed is mixed by a multiply before the linear congruential steps; seed 0 starts from
    // state 1, whose first step gives 1015568748 and so a first byte of 60.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : texels) {
        state = state * 1664525u + 1013904223u;
        // Only the top 8 bits are kept, since the low bits of this kind of generator repeat with
        // short periods.
        byte = static_cast<std::byte>(state >> 24);
    }
    return texels;
}

std::uint64_t fingerprint(const std::vector<std::byte>& bytes)
{
    // Each byte is xored in, then multiplied by a fixed odd constant, so the result depends on
    // both the values and the order of the bytes.
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto byte : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 1099511628211ull;
    }
    return hash;
}

D3D11_TEXTURE2D_DESC shared_texture_desc_11(UINT width, UINT height, DXGI_FORMAT format)
{
    D3D11_TEXTURE2D_DESC desc = texture_desc_11(width, height, format);
    // Shader-readable and created with MISC_SHARED, so another device can open the texture through
    // its shared handle.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

D3D12_RESOURCE_DESC texture_desc_12(UINT width, UINT height, DXGI_FORMAT format)
{
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    // Layout stays UNKNOWN and Flags stays none; callers add flags such as ALLOW_RENDER_TARGET.
    return desc;
}

com_ptr<ID3D12Resource> make_shared_texture_12(ID3D12Device* device, UINT width, UINT height, DXGI_FORMAT format)
{
    const D3D12_HEAP_PROPERTIES heap = default_heap();
    const auto desc = texture_desc_12(width, height, format);
    com_ptr<ID3D12Resource> texture;
    // HEAP_FLAG_SHARED lets a shared handle be made for the texture; failure returns an empty
    // pointer instead of throwing, so the caller decides what it means.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc, D3D12_RESOURCE_STATE_COMMON,
                                               nullptr, IID_PPV_ARGS(texture.put())))) {
        return nullptr;
    }
    return texture;
}

d3d11_setup make_d3d11(IDXGIAdapter* adapter)
{
    d3d11_setup setup;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    // With an explicit adapter, D3D11 requires driver type UNKNOWN; with null, it takes the
    // default hardware adapter. Only feature level 11_0 is requested.
    check(D3D11CreateDevice(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels,
                            1, D3D11_SDK_VERSION, setup.device.put(), nullptr, setup.context.put()),
          "D3D11CreateDevice");
    return setup;
}

com_ptr<ID3D11Texture2D> make_d3d11_texture(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                                            const std::vector<std::byte>& texels)
{
    D3D11_TEXTURE2D_DESC desc = texture_desc_11(width, height, format);
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // Row pitch is width times texel size with no padding, so texels must hold width * height *
    // texel_size bytes laid out row after row.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), width * texel_size(format), 0};
    com_ptr<ID3D11Texture2D> texture;
    check(device->CreateTexture2D(&desc, &data, texture.put()), "CreateTexture2D");
    return texture;
}

void write_d3d11_texture(ID3D11DeviceContext* context, ID3D11Texture2D* texture, const std::vector<std::byte>& texels)
{
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // Replaces the whole first subresource from texels packed with the same tight pitch.
    context->UpdateSubresource(texture, 0, nullptr, texels.data(), desc.Width * texel_size(desc.Format), 0);
}

com_ptr<ID3D11Texture2D> make_d3d11_multisampled(const d3d11_setup& d3d, UINT width, UINT height, DXGI_FORMAT format,
                                                 UINT samples, const std::array<float, 4>& colour)
{
    D3D11_TEXTURE2D_DESC desc = texture_desc_11(width, height, format);
    // Multisampled textures cannot take initial data, so their content comes from the clear below.
    desc.SampleDesc = {samples, 0};
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    com_ptr<ID3D11Texture2D> texture;
    check(d3d.device->CreateTexture2D(&desc, nullptr, texture.put()), "CreateTexture2D");
    clear_d3d11_target(d3d, texture.get(), colour);
    return texture;
}

void clear_d3d11_target(const d3d11_setup& d3d, ID3D11Texture2D* target, const std::array<float, 4>& colour)
{
    com_ptr<ID3D11RenderTargetView> view;
    check(d3d.device->CreateRenderTargetView(target, nullptr, view.put()), "CreateRenderTargetView");
    d3d.context->ClearRenderTargetView(view.get(), colour.data());
}

std::vector<std::byte> read_d3d11_texture(ID3D11Device* device, ID3D11DeviceContext* context,
                                          ID3D11Texture2D* texture)
{
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // A staging copy with the same size and format is the CPU-readable form; staging usage
    // requires bind and misc flags to be cleared.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    com_ptr<ID3D11Texture2D> staging;
    check(device->CreateTexture2D(&desc, nullptr, staging.put()), "CreateTexture2D (staging)");
    // Map below waits for this copy to finish before handing out the data.
    context->CopyResource(staging.get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    check(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), "Map");
    const std::size_t row_bytes = std::size_t{desc.Width} * texel_size(desc.Format);
    std::vector<std::byte> texels(row_bytes * desc.Height);
    for (UINT row = 0; row < desc.Height; ++row) {
        // RowPitch may exceed the packed row, so each row is copied on its own: a width of 3 at 4
        // bytes gives 12-byte rows, and any padding after them in mapped memory is skipped.
        std::memcpy(texels.data() + row * row_bytes, static_cast<const std::byte*>(mapped.pData) + row * mapped.RowPitch,
                    row_bytes);
    }
    context->Unmap(staging.get(), 0);
    return texels;
}

d3d12_setup::d3d12_setup(IUnknown* adapter)
{
    check(D3D12CreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(device_.put())), "D3D12CreateDevice");
    const D3D12_COMMAND_QUEUE_DESC queue_desc{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                              D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    check(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(queue_.put())), "CreateCommandQueue");
    check(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator_.put())),
          "CreateCommandAllocator");
    check(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.get(), nullptr,
                                     IID_PPV_ARGS(list_.put())),
          "CreateCommandList");
    // A new list starts in the recording state; closing it lets run begin each use with Reset.
    check(list_->Close(), "Close");
    check(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence_.put())), "CreateFence");
    // Auto-reset event, used by run to wait on the fence.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event_) {
        throw std::runtime_error("CreateEventW failed");
    }
}

d3d12_setup::~d3d12_setup()
{
    CloseHandle(event_);
}

template <class Record>
void d3d12_setup::run(Record record)
{
    // Resetting the allocator is allowed only once the GPU has finished with it, which holds
    // because each run waits for its own work before returning.
    check(allocator_->Reset(), "Reset (allocator)");
    check(list_->Reset(allocator_.get(), nullptr), "Reset (list)");
    record(list_.get());
    check(list_->Close(), "Close");
    ID3D12CommandList* lists[] = {list_.get()};
    queue_->ExecuteCommandLists(1, lists);
    const UINT64 value = next_value_++;
    check(queue_->Signal(fence_.get(), value), "Signal");
    // Waits only when the GPU has not already passed the value.
    if (fence_->GetCompletedValue() < value) {
        check(fence_->SetEventOnCompletion(value, event_), "SetEventOnCompletion");
        WaitForSingleObject(event_, INFINITE);
    }
}

com_ptr<ID3D12Resource> d3d12_setup::make_buffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state)
{
    const D3D12_HEAP_PROPERTIES properties{heap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = bytes;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc = {1, 0};
    // Buffers must use row-major layout.
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    com_ptr<ID3D12Resource> buffer;
    check(device_->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                           IID_PPV_ARGS(buffer.put())),
          "CreateCommittedResource (buffer)");
    return buffer;
}

com_ptr<ID3D12Resource> d3d12_setup::make_texture(UINT width, UINT height, DXGI_FORMAT format,
                                                  const std::vector<std::byte>& texels)
{
    const D3D12_HEAP_PROPERTIES properties = default_heap();
    auto desc = texture_desc_12(width, height, format);
    // Allows render-target use, so tests can also draw into the texture.
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    com_ptr<ID3D12Resource> texture;
    check(device_->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                           nullptr, IID_PPV_ARGS(texture.put())),
          "CreateCommittedResource (texture)");
    write_texture(texture.get(), texels);
    return texture;
}

void d3d12_setup::transition_texture(ID3D12Resource* texture, D3D12_RESOURCE_STATES before,
                                     D3D12_RESOURCE_STATES after)
{
    // Records a single barrier and waits, so the texture is in after when this returns; before
    // must match its current state.
    run([&](ID3D12GraphicsCommandList* list) {
        const auto barrier = helper::transition(texture, before, after);
        list->ResourceBarrier(1, &barrier);
    });
}

void d3d12_setup::write_texture(ID3D12Resource* texture, const std::vector<std::byte>& texels)
{
    const auto desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT rows = 0;
    UINT64 row_size = 0;
    UINT64 total = 0;
    // Gets the upload layout, with row pitches aligned to 256 bytes: a 100-texel row of 4 bytes
    // (row_size 400) sits at a RowPitch of 512.
    device_->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &row_size, &total);
    auto upload = make_buffer(D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);
    void* mapped = nullptr;
    check(upload->Map(0, nullptr, &mapped), "Map (upload)");
    // texels is tightly packed at row_size bytes per row; each row goes to its aligned place in
    // the upload buffer.
    for (UINT row = 0; row < rows; ++row) {
        std::memcpy(static_cast<std::byte*>(mapped) + footprint.Offset + row * footprint.Footprint.RowPitch,
                    texels.data() + row * row_size, row_size);
    }
    upload->Unmap(0, nullptr);
    // The upload buffer stays alive until run returns, which is after the GPU has copied from it.
    run([&](ID3D12GraphicsCommandList* list) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = texture;
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        to.SubresourceIndex = 0;
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = upload.get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        from.PlacedFootprint = footprint;
        // The texture starts in COMMON, from which the copy can promote it to COPY_DEST
        // implicitly.
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        // Written, it waits in COMMON as a back buffer waits in PRESENT; without this barrier it would
        // stay in COPY_DEST.
        const auto to_common =
            helper::transition(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COMMON);
        list->ResourceBarrier(1, &to_common);
    });
}

std::vector<std::byte> d3d12_setup::read_texture(ID3D12Resource* texture)
{
    const auto desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT rows = 0;
    UINT64 row_size = 0;
    UINT64 total = 0;
    device_->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &row_size, &total);
    // Created directly in COPY_DEST, the state a readback-heap buffer must start in.
    auto readback = make_buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    run([&](ID3D12GraphicsCommandList* list) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = readback.get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = texture;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = 0;
        // No barrier precedes the copy, so the texture is expected in COMMON, as write_texture
        // leaves it, for the copy to promote it to COPY_SOURCE.
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    });
    void* mapped = nullptr;
    // Mapped only after run has waited for the copy.
    check(readback->Map(0, nullptr, &mapped), "Map (readback)");
    // The result drops the row padding, so its size is row_size * rows.
    std::vector<std::byte> texels(row_size * rows);
    for (UINT row = 0; row < rows; ++row) {
        std::memcpy(texels.data() + row * row_size,
                    static_cast<const std::byte*>(mapped) + footprint.Offset + row * footprint.Footprint.RowPitch,
                    row_size);
    }
    readback->Unmap(0, nullptr);
    return texels;
}

} // namespace corvanta::testing
