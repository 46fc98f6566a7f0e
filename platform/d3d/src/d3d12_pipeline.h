// Direct3D 12 root signatures, pipeline states and descriptor heaps of the stand-in.
#pragma once

#include "d3d12_objects.h"
#include "rasterizer.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta_d3d {

// A root signature as the stand-in keeps it: where the twins' bindings come from.
struct root_layout {
    struct parameter {
        D3D12_ROOT_PARAMETER_TYPE type{};
        D3D12_SHADER_VISIBILITY visibility{};
        D3D12_ROOT_CONSTANTS constants{};
        std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    };
    struct static_sampler {
        sampler_settings settings;
        UINT shader_register = 0;
        UINT register_space = 0;
        D3D12_SHADER_VISIBILITY visibility{};
    };
    D3D12_ROOT_SIGNATURE_FLAGS flags{};
    std::vector<parameter> parameters;
    std::vector<static_sampler> samplers;
};

// The serialised form (D3D12SerializeRootSignature) and back; the reason text when it is refused.
std::vector<std::byte> serialize_root_layout(const D3D12_ROOT_SIGNATURE_DESC& desc, std::string& refused);
std::optional<root_layout> parse_root_layout(std::span<const std::byte> blob);

class d3d12_root_signature final : public d3d12_child<ID3D12RootSignature> {
public:
    d3d12_root_signature(com_ptr<d3d12_device> device, root_layout layout);

    HRESULT QueryInterface(REFIID riid, void** out) override;

    const root_layout& layout() const { return layout_; }
    // The parameter of 32-bit constants that the vertex shader reads as b0.
    std::optional<UINT> vertex_constants() const { return vertex_constants_; }
    // The table parameter, and the place in its table, of the pixel shader's t0.
    std::optional<std::pair<UINT, UINT>> pixel_texture() const { return pixel_texture_; }
    const std::optional<sampler_settings>& pixel_sampler() const { return pixel_sampler_; }

private:
    root_layout layout_;
    std::optional<UINT> vertex_constants_;
    std::optional<std::pair<UINT, UINT>> pixel_texture_;
    std::optional<sampler_settings> pixel_sampler_;
};

class d3d12_pipeline_state final : public d3d12_child<ID3D12PipelineState> {
public:
    struct settings {
        com_ptr<d3d12_root_signature> root_signature;
        const shader_twin* vertex_shader = nullptr;
        const shader_twin* pixel_shader = nullptr;
        DXGI_FORMAT element_format = DXGI_FORMAT_UNKNOWN;
        UINT element_offset = 0;
        raster_settings raster;
        DXGI_FORMAT target_format = DXGI_FORMAT_UNKNOWN;
    };

    d3d12_pipeline_state(com_ptr<d3d12_device> device, settings chosen)
        : d3d12_child(std::move(device)), settings_(std::move(chosen))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** out) override;
    const settings& chosen() const { return settings_; }

private:
    settings settings_;
};

// One descriptor: a view's memory and format. Descriptors keep the memory they name, so a stale one
// reads an old texture rather than freed memory.
struct descriptor {
    enum class kind { empty, render_target, shader_resource };
    kind type = kind::empty;
    std::shared_ptr<resource_memory> memory;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::shared_ptr<resource_states> states; // of the resource object the view was made of
};

// A heap's descriptors, which the recording thread writes and a queue reads when it runs a draw.
class descriptor_table {
public:
    descriptor_table(D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count) : type_(type), slots_(count) {}

    D3D12_DESCRIPTOR_HEAP_TYPE type() const { return type_; }
    std::uintptr_t base() const { return reinterpret_cast<std::uintptr_t>(slots_.data()); }
    std::size_t bytes() const { return slots_.size() * sizeof(descriptor); }
    std::size_t size() const { return slots_.size(); }
    void write(std::size_t index, descriptor value);
    descriptor read(std::size_t index) const;

private:
    D3D12_DESCRIPTOR_HEAP_TYPE type_;
    mutable std::mutex mutex_;
    std::vector<descriptor> slots_;
};

// A descriptor handle's table and slot; null for a number that is no descriptor of a live heap.
std::shared_ptr<descriptor_table> table_of_handle(std::uintptr_t handle, std::size_t& index);

class d3d12_descriptor_heap final : public d3d12_child<ID3D12DescriptorHeap> {
public:
    d3d12_descriptor_heap(com_ptr<d3d12_device> device, const D3D12_DESCRIPTOR_HEAP_DESC& desc);
    ~d3d12_descriptor_heap() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;
    D3D12_DESCRIPTOR_HEAP_DESC GetDesc() override { return desc_; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() override;
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() override;

    const std::shared_ptr<descriptor_table>& table() const { return table_; }

private:
    D3D12_DESCRIPTOR_HEAP_DESC desc_;
    std::shared_ptr<descriptor_table> table_;
};

// The GPU virtual address of a buffer's memory, and the buffer behind an address range: its states,
// which lead to its memory, so that a command reading it by address counts it as a use.
void register_buffer_address(const std::shared_ptr<resource_states>& buffer);
void unregister_buffer_address(const resource_states& buffer);
std::shared_ptr<resource_states> buffer_at_address(UINT64 address, std::size_t bytes, std::size_t& offset);

} // namespace corvanta_d3d
