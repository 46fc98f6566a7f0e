// The bytes of a buffer or texture, in process memory or in a shared segment that other processes map.
#pragma once

#include "shared_segment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <dxgi1_4.h>

namespace corvanta_d3d {

// What both APIs know of a resource; stored as is in a shared segment's header.
struct resource_shape {
    std::uint32_t api = 0;       // 11 or 12: a shared resource opens only in the API that made it
    std::uint32_t is_buffer = 0;
    std::uint32_t dimension = 3; // textures: 2, 3 or 4 for 1D, 2D or 3D (the numbers of both APIs)
    std::uint64_t width = 0;     // bytes, for a buffer
    std::uint32_t height = 1;
    std::uint32_t depth = 1;     // 3D textures only
    std::uint32_t array_size = 1;
    std::uint32_t mip_levels = 1;
    std::uint32_t format = DXGI_FORMAT_UNKNOWN;
    std::uint32_t sample_count = 1;
    std::uint32_t sample_quality = 0;
    std::uint32_t api_fields[4] = {}; // the rest of each API's description, for GetDesc on an opened copy
};

// Subresource i = mip + slice * mip_levels. Its depth slices follow one another, then, for a
// multisampled texture, the planes of its other samples (sample s at offset + s * slice_pitch).
struct subresource_place {
    std::size_t offset = 0;
    std::size_t row_pitch = 0;
    std::size_t slice_pitch = 0;
    std::uint32_t width = 0; // texels (bytes for a buffer)
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::size_t bytes = 0;
};

// Copies between two resources are valid when this holds (the rule of CopyResource).
bool copy_compatible(const resource_shape& a, const resource_shape& b);

// True when the stand-in can hold a resource of this shape (a supported format, sizes within limits).
bool can_hold(const resource_shape& shape);

// The full mip chain length for a texture of this size.
std::uint32_t full_mip_chain(std::uint64_t width, std::uint32_t height, std::uint32_t depth = 1);

class resource_memory {
public:
    // Zero-filled memory for `shape` (mip_levels already settled); null when the shape is not one the
    // stand-in can hold or no memory can be had. `shared` puts it in a segment other processes can open.
    static std::shared_ptr<resource_memory> create(const resource_shape& shape, LUID adapter, bool shared);
    // The memory another process shared under `id`; null when there is none or it does not hold a
    // well-formed resource.
    static std::shared_ptr<resource_memory> open_shared(std::uint64_t id);

    resource_memory(const resource_shape& shape, LUID adapter, std::vector<subresource_place> places,
                    std::unique_ptr<shared_segment> segment, std::size_t data_offset, std::size_t data_bytes);

    const resource_shape& shape() const { return shape_; }
    LUID adapter() const { return adapter_; }
    std::byte* data() const { return data_; }
    std::size_t size() const { return data_bytes_; }
    std::uint32_t subresource_count() const { return static_cast<std::uint32_t>(places_.size()); }
    const subresource_place& place(std::uint32_t subresource) const { return places_[subresource]; }
    // 0 for memory of this process only.
    std::uint64_t shared_id() const { return segment_ ? segment_->id() : 0; }

    // Direct3D 12 leaves a resource shared between devices consistent for the other side only while
    // its user leaves it in COMMON. Shared memory records which resource object (of any process) holds it
    // in another state; `token` names the object. Memory of one process has no other side.
    void hold_outside_common(std::uint64_t token, bool outside);
    bool held_outside_common_by_other(std::uint64_t token) const;

    // Memory in a shared segment may be written by another process at any moment. Copies into and out
    // of it take the segment's lock in turn, as a GPU serialises them: a reader never sees half of one
    // copy, each side waits at most for the other's copy in progress, and a process that dies
    // mid-copy frees the lock (leaving what it had written).
    void copy_all_from(const resource_memory& source);
    // The bytes of the whole resource as of one moment: the memory itself, or for shared memory a
    // consistent copy kept in `scratch`.
    const std::byte* stable_data(std::vector<std::byte>& scratch) const;

private:
    std::atomic_ref<std::uint64_t> holder() const;

    resource_shape shape_;
    LUID adapter_;
    std::vector<subresource_place> places_;
    std::unique_ptr<shared_segment> segment_;
    std::vector<std::byte> local_;
    std::byte* data_ = nullptr;
    std::size_t data_bytes_ = 0;
};

// A rectangle of texels inside some memory: a subresource, a buffer footprint or caller data.
struct texel_view {
    std::byte* base = nullptr;
    std::size_t row_pitch = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t texel_bytes = 0;
};

// Copies `width` x `height` texels from (sx, sy) of `from` to (dx, dy) of `to`; false (nothing copied)
// when the rectangle leaves either view or the texel sizes differ.
bool copy_rect(const texel_view& to, std::uint32_t dx, std::uint32_t dy, const texel_view& from, std::uint32_t sx,
               std::uint32_t sy, std::uint32_t width, std::uint32_t height);

// One depth slice (or sample plane) of a subresource.
texel_view view_of(const resource_memory& memory, std::uint32_t subresource, std::uint32_t slice = 0);
// The same place in a copy of the memory's bytes (from stable_data).
texel_view view_of(const resource_memory& memory, const std::byte* bytes, std::uint32_t subresource);

} // namespace corvanta_d3d
