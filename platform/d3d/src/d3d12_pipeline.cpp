/*
 * Turns a root-signature description into a flat blob of 32-bit words and back, and builds the
 * objects a pipeline binds from it: root signatures, descriptor heaps and buffer-address lookups.
 * serialize_root_layout checks the description and writes words in a fixed order, and
 * parse_root_layout reads them back in exactly that order, so the two must change together. The
 * root signature constructor then picks out the vertex root constants, the pixel texture slot and
 * the pixel sampler bound at register 0, space 0. Two registries built on first use map address
 * ranges to descriptor tables and to buffer states. Heaps add themselves when built and remove
 * themselves when destroyed, and handles or GPU addresses are resolved by looking up which range
 * holds them.
 */
#include "d3d12_pipeline.h"

#include "address_registry.h"
#include "formats.h"
#include "shader_compiler.h"

#include <bit>
#include <cstring>

namespace corvanta_d3d {
namespace {

constexpr std::uint32_t root_magic = 0x53525643; // "CVRS"
// An OffsetInDescriptorsFromTableStart with this value places a range directly after the previous
// one; the root signature constructor keeps a running position for it.
constexpr UINT append_offset = 0xffffffffu;

// One registry for all descriptor heaps, keyed by each table's base address and byte length, so a
// handle pointing anywhere inside a heap finds its table.
address_registry<descriptor_table>& descriptor_tables()
{
    static address_registry<descriptor_table> registry;
    return registry;
}

// Maps each registered buffer's memory range to its shared states, so a GPU virtual address can be
// resolved to the buffer that holds it.
address_registry<resource_states>& buffer_addresses()
{
    static address_registry<resource_states> registry;
    return registry;
}

// Appends values as raw 32-bit words in host byte order; a float is stored with its exact bit
// pattern through bit_cast.
class word_writer {
public:
    void put(std::uint32_t word)
    {
        const auto at = bytes_.size();
        bytes_.resize(at + sizeof word);
        std::memcpy(bytes_.data() + at, &word, sizeof word);
    }
    void put(float value) { put(std::bit_cast<std::uint32_t>(value)); }
    // Moves the bytes out, which leaves the writer empty.
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

class word_reader {
public:
    explicit word_reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    // Fails without advancing when fewer than four bytes remain: with 6 bytes and at_ at 4, only 2
    // are left, so it returns false. at_ never passes the size, so the subtraction cannot wrap.
    bool get(std::uint32_t& word)
    {
        if (bytes_.size() - at_ < sizeof word) {
            return false;
        }
        std::memcpy(&word, bytes_.data() + at_, sizeof word);
        at_ += sizeof word;
        return true;
    }
    bool get(float& value)
    {
        std::uint32_t word = 0;
        if (!get(word)) {
            return false;
        }
        value = std::bit_cast<float>(word);
        return true;
    }
    // The word is cast without any range check; callers test the value afterwards where it
    // matters.
    template <class Enum>
    bool get_enum(Enum& value)
    {
        std::uint32_t word = 0;
        if (!get(word)) {
            return false;
        }
        value = static_cast<Enum>(word);
        return true;
    }
    // True only once every byte has been consumed; parse_root_layout uses this to refuse trailing
    // data.
    bool done() const { return at_ == bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

bool known_visibility(UINT visibility)
{
    return visibility <= 5;
}

bool known_address_mode(UINT mode)
{
    return mode >= D3D12_TEXTURE_ADDRESS_MODE_WRAP && mode <= D3D12_TEXTURE_ADDRESS_MODE_BORDER;
}

// ALL matches every stage; any other visibility matches only the stage it names.
bool seen_by(D3D12_SHADER_VISIBILITY visibility, D3D12_SHADER_VISIBILITY stage)
{
    return visibility == D3D12_SHADER_VISIBILITY_ALL || visibility == stage;
}

// Any other value, transparent black included, gives all zeros.
float4 border_colour(UINT colour)
{
    switch (colour) {
    case D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK:
        return {0.0f, 0.0f, 0.0f, 1.0f};
    case D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE:
        return {1.0f, 1.0f, 1.0f, 1.0f};
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// Returns nullptr when the sampler is accepted, otherwise the message that becomes the refusal
// text. Every field is checked here even though serialize_root_layout writes only some of them.
const char* check_sampler(const D3D12_STATIC_SAMPLER_DESC& sampler)
{
    const bool known_filter = sampler.Filter == D3D12_FILTER_ANISOTROPIC ||
                              (sampler.Filter <= 0x15 && (sampler.Filter & ~0x15u) == 0);
    if (!known_filter || !known_address_mode(sampler.AddressU) || !known_address_mode(sampler.AddressV) ||
        !known_address_mode(sampler.AddressW) || sampler.MaxAnisotropy > 16 ||
        sampler.ComparisonFunc < D3D12_COMPARISON_FUNC_NEVER || sampler.ComparisonFunc > D3D12_COMPARISON_FUNC_ALWAYS ||
        sampler.BorderColor > D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE || sampler.MinLOD > sampler.MaxLOD ||
        !known_visibility(sampler.ShaderVisibility)) {
        return "a static sampler is not valid";
    }
    return nullptr;
}

} // namespace

// On refusal this returns an empty vector and sets refused; on success refused is left as it was,
// so the caller must start it empty. The header holds magic, flags, parameter count and sampler
// count. Each parameter then adds type and visibility, followed either by three constant words or
// by a range count plus five words per range, and each sampler adds seven words. For example, one
// constants parameter plus one sampler gives 4 + 5 + 7 = 16 words, which is 64 bytes. Partial
// output is dropped on any refusal.
std::vector<std::byte> serialize_root_layout(const D3D12_ROOT_SIGNATURE_DESC& desc, std::string& refused)
{
    if ((desc.NumParameters > 0 && !desc.pParameters) || (desc.NumStaticSamplers > 0 && !desc.pStaticSamplers) ||
        desc.NumParameters > 64) {
        refused = "parameters or static samplers are missing";
        return {};
    }
    word_writer out;
    out.put(root_magic);
    out.put(static_cast<std::uint32_t>(desc.Flags));
    out.put(desc.NumParameters);
    out.put(desc.NumStaticSamplers);
    for (UINT i = 0; i < desc.NumParameters; ++i) {
        const auto& parameter = desc.pParameters[i];
        if (!known_visibility(parameter.ShaderVisibility)) {
            refused = "a parameter's shader visibility is not valid";
            return {};
        }
        out.put(static_cast<std::uint32_t>(parameter.ParameterType));
        out.put(static_cast<std::uint32_t>(parameter.ShaderVisibility));
        if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            if (parameter.Constants.Num32BitValues == 0 || parameter.Constants.Num32BitValues > 64) {
                refused = "root constants hold 1 to 64 values";
                return {};
            }
            out.put(parameter.Constants.ShaderRegister);
            out.put(parameter.Constants.RegisterSpace);
            out.put(parameter.Constants.Num32BitValues);
        } else if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            const auto& table = parameter.DescriptorTable;
            if (table.NumDescriptorRanges == 0 || !table.pDescriptorRanges || table.NumDescriptorRanges > 64) {
                refused = "a descriptor table has no ranges";
                return {};
            }
            out.put(table.NumDescriptorRanges);
            for (UINT r = 0; r < table.NumDescriptorRanges; ++r) {
                const auto& range = table.pDescriptorRanges[r];
                // Only shader-resource-view ranges with a finite count are taken; ~0u would mean
                // an unbounded range.
                if (range.RangeType != D3D12_DESCRIPTOR_RANGE_TYPE_SRV || range.NumDescriptors == 0 ||
                    range.NumDescriptors == ~0u) {
                    refused = "the stand-in takes bounded ranges of shader-resource views only";
                    return {};
                }
                out.put(static_cast<std::uint32_t>(range.RangeType));
                out.put(range.NumDescriptors);
                out.put(range.BaseShaderRegister);
                out.put(range.RegisterSpace);
                out.put(range.OffsetInDescriptorsFromTableStart);
            }
        } else {
            refused = "the stand-in takes root constants and descriptor tables only";
            return {};
        }
    }
    for (UINT i = 0; i < desc.NumStaticSamplers; ++i) {
        const auto& sampler = desc.pStaticSamplers[i];
        if (const char* problem = check_sampler(sampler)) {
            refused = problem;
            return {};
        }
        out.put(static_cast<std::uint32_t>(sampler.Filter));
        out.put(static_cast<std::uint32_t>(sampler.AddressU));
        out.put(static_cast<std::uint32_t>(sampler.AddressV));
        out.put(static_cast<std::uint32_t>(sampler.BorderColor));
        out.put(sampler.ShaderRegister);
        out.put(sampler.RegisterSpace);
        out.put(static_cast<std::uint32_t>(sampler.ShaderVisibility));
    }
    return out.take();
}

// Reads the words in the same order the serializer writes them. A short read, a wrong magic, an
// unknown parameter type, an over-limit count or leftover bytes all give nullopt rather than a
// partial layout.
std::optional<root_layout> parse_root_layout(std::span<const std::byte> blob)
{
    word_reader in(blob);
    std::uint32_t magic = 0, parameters = 0, samplers = 0;
    root_layout layout;
    if (!in.get(magic) || magic != root_magic || !in.get_enum(layout.flags) || !in.get(parameters) ||
        !in.get(samplers) || parameters > 64 || samplers > 2048) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < parameters; ++i) {
        root_layout::parameter parameter;
        if (!in.get_enum(parameter.type) || !in.get_enum(parameter.visibility)) {
            return std::nullopt;
        }
        if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            auto& constants = parameter.constants;
            if (!in.get(constants.ShaderRegister) || !in.get(constants.RegisterSpace) ||
                !in.get(constants.Num32BitValues) || constants.Num32BitValues == 0 || constants.Num32BitValues > 64) {
                return std::nullopt;
            }
        } else if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            std::uint32_t ranges = 0;
            if (!in.get(ranges) || ranges == 0 || ranges > 64) {
                return std::nullopt;
            }
            for (std::uint32_t r = 0; r < ranges; ++r) {
                D3D12_DESCRIPTOR_RANGE range{};
                if (!in.get_enum(range.RangeType) || !in.get(range.NumDescriptors) ||
                    !in.get(range.BaseShaderRegister) || !in.get(range.RegisterSpace) ||
                    !in.get(range.OffsetInDescriptorsFromTableStart) || range.NumDescriptors == 0) {
                    return std::nullopt;
                }
                parameter.ranges.push_back(range);
            }
        } else {
            return std::nullopt;
        }
        layout.parameters.push_back(std::move(parameter));
    }
    for (std::uint32_t i = 0; i < samplers; ++i) {
        std::uint32_t filter = 0, address_u = 0, address_v = 0, border = 0;
        root_layout::static_sampler sampler;
        if (!in.get(filter) || !in.get(address_u) || !in.get(address_v) || !in.get(border) ||
            !in.get(sampler.shader_register) || !in.get(sampler.register_space) || !in.get_enum(sampler.visibility)) {
            return std::nullopt;
        }
        // Sampler words are turned into runtime settings here: the filter goes through filter_of
        // and the border value goes through border_colour.
        sampler.settings = {filter_of(filter), address_u, address_v, border_colour(border)};
        layout.samplers.push_back(sampler);
    }
    if (!in.done()) {
        return std::nullopt;
    }
    return layout;
}

// Each role keeps its first match in parameter order. vertex_constants_ is the first constants
// parameter the vertex stage sees at register 0, space 0. pixel_texture_ is the first
// pixel-visible table that has a range starting at t0, space 0, stored as the parameter index and
// the descriptor offset where that range starts.
d3d12_root_signature::d3d12_root_signature(com_ptr<d3d12_device> device, root_layout layout)
    : d3d12_child(std::move(device)), layout_(std::move(layout))
{
    for (UINT index = 0; index < layout_.parameters.size(); ++index) {
        const auto& parameter = layout_.parameters[index];
        if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS && !vertex_constants_ &&
            seen_by(parameter.visibility, D3D12_SHADER_VISIBILITY_VERTEX) && parameter.constants.ShaderRegister == 0 &&
            parameter.constants.RegisterSpace == 0) {
            vertex_constants_ = index;
        }
        if (parameter.type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE || pixel_texture_ ||
            !seen_by(parameter.visibility, D3D12_SHADER_VISIBILITY_PIXEL)) {
            continue;
        }
        // Example: a range of 4 descriptors at t1 followed by a range of 1 at t0, both appended.
        // The first starts at 0 and running becomes 4; the second starts at 4, so pixel_texture_
        // becomes {index, 4}.
        UINT running = 0;
        for (const auto& range : parameter.ranges) {
            const UINT start = range.OffsetInDescriptorsFromTableStart == append_offset
                                   ? running
                                   : range.OffsetInDescriptorsFromTableStart;
            if (range.RegisterSpace == 0 && range.BaseShaderRegister == 0) {
                pixel_texture_ = std::pair{index, start};
                break;
            }
            running = start + range.NumDescriptors;
        }
    }
    // The first pixel-visible sampler at s0, space 0 wins; any later sampler that matches is
    // ignored.
    for (const auto& sampler : layout_.samplers) {
        if (sampler.shader_register == 0 && sampler.register_space == 0 &&
            seen_by(sampler.visibility, D3D12_SHADER_VISIBILITY_PIXEL)) {
            pixel_sampler_ = sampler.settings;
            break;
        }
    }
}

HRESULT d3d12_root_signature::QueryInterface(REFIID riid, void** out)
{
    // A null out is refused before any interface lookup.
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12RootSignature>(
               riid, static_cast<ID3D12RootSignature*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT d3d12_pipeline_state::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12PipelineState>(
               riid, static_cast<ID3D12PipelineState*>(this), out)
               ? S_OK
               : no_interface(out);
}

// Both write and read hold the table's mutex, so a descriptor is always copied whole while another
// thread may be writing it. Callers get the index from table_of_handle.
void descriptor_table::write(std::size_t index, descriptor value)
{
    std::lock_guard lock(mutex_);
    slots_[index] = std::move(value);
}

descriptor descriptor_table::read(std::size_t index) const
{
    std::lock_guard lock(mutex_);
    return slots_[index];
}

// The handle must fall on a descriptor boundary inside a registered table, or nullptr is returned
// and index is left untouched. An offset of 3 * sizeof(descriptor) gives index 3.
std::shared_ptr<descriptor_table> table_of_handle(std::uintptr_t handle, std::size_t& index)
{
    std::size_t offset = 0;
    auto table = descriptor_tables().find(handle, sizeof(descriptor), offset);
    if (!table || offset % sizeof(descriptor) != 0) {
        return nullptr;
    }
    index = offset / sizeof(descriptor);
    return table;
}

d3d12_descriptor_heap::d3d12_descriptor_heap(com_ptr<d3d12_device> device, const D3D12_DESCRIPTOR_HEAP_DESC& desc)
    : d3d12_child(std::move(device)), desc_(desc),
      table_(std::make_shared<descriptor_table>(desc.Type, desc.NumDescriptors))
{
    // Registered by the table's base address and byte size; the destructor removes the entry by
    // the same base and this table's pointer, so only this heap's entry goes.
    descriptor_tables().add(table_->base(), table_->bytes(), table_);
}

d3d12_descriptor_heap::~d3d12_descriptor_heap()
{
    descriptor_tables().remove(table_->base(), table_.get());
}

HRESULT d3d12_descriptor_heap::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, ID3D12Object, ID3D12DeviceChild, ID3D12Pageable, ID3D12DescriptorHeap>(
               riid, static_cast<ID3D12DescriptorHeap*>(this), out)
               ? S_OK
               : no_interface(out);
}

// A CPU handle is the table's base address taken as a number, which is the key table_of_handle
// looks up.
D3D12_CPU_DESCRIPTOR_HANDLE d3d12_descriptor_heap::GetCPUDescriptorHandleForHeapStart()
{
    return {table_->base()};
}

D3D12_GPU_DESCRIPTOR_HANDLE d3d12_descriptor_heap::GetGPUDescriptorHandleForHeapStart()
{
    // The stand-in's GPU sees the same memory: a GPU handle has the number of its CPU handle.
    return {(desc_.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0 ? table_->base() : 0};
}

// The key range is the buffer memory's own host pointer and size, so a GPU virtual address is
// looked up as a host address inside that memory.
void register_buffer_address(const std::shared_ptr<resource_states>& buffer)
{
    const auto& memory = *buffer->memory();
    buffer_addresses().add(reinterpret_cast<std::uintptr_t>(memory.data()), memory.size(), buffer);
}

// Removes the entry by the same start address used at registration together with this object's
// pointer.
void unregister_buffer_address(const resource_states& buffer)
{
    buffer_addresses().remove(reinterpret_cast<std::uintptr_t>(buffer.memory()->data()), &buffer);
}

// offset receives where the address lies inside the buffer that is found.
std::shared_ptr<resource_states> buffer_at_address(UINT64 address, std::size_t bytes, std::size_t& offset)
{
    return buffer_addresses().find(static_cast<std::uintptr_t>(address), bytes, offset);
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

// Both output pointers are cleared first, so a caller never sees an old value after a failure.
extern "C" HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version,
                                               ID3DBlob** blob, ID3DBlob** error_blob)
{
    if (blob) {
        *blob = nullptr;
    }
    if (error_blob) {
        *error_blob = nullptr;
    }
    if (!desc || !blob) {
        return E_INVALIDARG;
    }
    // Any version other than 1.0 is refused before serializing. The refusal text then goes into
    // the error blob, if one was asked for, and the call returns E_INVALIDARG.
    std::string refused = version == D3D_ROOT_SIGNATURE_VERSION_1 ? "" : "only version 1.0 is supported";
    auto bytes = refused.empty() ? serialize_root_layout(*desc, refused) : std::vector<std::byte>{};
    if (!refused.empty()) {
        if (error_blob) {
            *error_blob = make_text_blob(refused);
        }
        return E_INVALIDARG;
    }
    *blob = make_blob(std::move(bytes));
    return S_OK;
}
