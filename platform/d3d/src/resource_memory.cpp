/*
 * Computes where each subresource of a buffer or texture lives and backs it with either
 * process-local bytes or a shared segment that another process can open. A shared segment starts
 * with a 256-byte header area that holds a versioned description, a holder slot and a
 * cross-process lock, followed by the packed data. open_shared rebuilds the layout from that
 * header and accepts it only when it matches. Copies into and out of a shared segment take its
 * lock, and the holder slot records which token holds the resource outside COMMON.
 */
#include "resource_memory.h"

#include "formats.h"
#include "segment_lock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace corvanta_d3d {
namespace {

constexpr std::uint64_t segment_magic = 0x4d45535233443343ull; // "C3D3RSEM"
constexpr std::uint32_t segment_version = 3;
constexpr std::size_t segment_data_offset = 256;
constexpr std::uint32_t max_texture_side = 16384;
constexpr std::uint32_t max_depth = 2048;
constexpr std::uint64_t max_buffer_bytes = (1ull << 32) - 1;

// The lock of a shared segment sits at the end of the header area, the resource object that holds it
// outside COMMON before it.
constexpr std::size_t segment_lock_offset = segment_data_offset - 64;
static_assert(segment_lock_bytes <= 64);
constexpr std::size_t segment_holder_offset = segment_lock_offset - sizeof(std::uint64_t);

// Copied byte for byte with memcpy, so every process that opens the segment must share this
// layout. open_shared rejects a different magic or version.
struct segment_header {
    std::uint64_t magic;
    std::uint32_t version;
    std::uint32_t reserved;
    LUID adapter;
    resource_shape shape;
    std::uint64_t data_bytes;
};
static_assert(sizeof(segment_header) <= segment_holder_offset);

std::size_t align_up(std::size_t value, std::size_t alignment)
{
    // Rounds up to a multiple of alignment, which must be non-zero: 84 rounds to 96 with 16.
    return (value + alignment - 1) / alignment * alignment;
}

// Each subresource tightly packed and 16-byte aligned.
bool lay_out(const resource_shape& shape, std::vector<subresource_place>& places, std::size_t& total)
{
    // Both outputs are reset first, so a rejected shape leaves them empty.
    places.clear();
    total = 0;
    if (shape.is_buffer) {
        // For a buffer, width is the byte count, and the buffer becomes a single place.
        if (shape.width == 0 || shape.width > max_buffer_bytes) {
            return false;
        }
        const auto bytes = static_cast<std::size_t>(shape.width);
        places.push_back({0, bytes, bytes, static_cast<std::uint32_t>(shape.width), 1, 1, bytes});
        total = bytes;
        return true;
    }
    // Dimension 3 is the remaining 2D case. Multisampling is accepted only for it.
    const bool is_1d = shape.dimension == 2;
    const bool is_3d = shape.dimension == 4;
    const auto texel = bytes_per_texel(static_cast<DXGI_FORMAT>(shape.format));
    if (texel == 0 || shape.dimension < 2 || shape.dimension > 4 || shape.width == 0 || shape.height == 0 ||
        shape.depth == 0 || shape.width > max_texture_side || shape.height > max_texture_side ||
        shape.depth > max_depth || (is_1d && shape.height != 1) || (!is_3d && shape.depth != 1) ||
        (is_3d && shape.array_size != 1) || shape.array_size == 0 || shape.array_size > 2048 ||
        shape.mip_levels == 0 || shape.mip_levels > full_mip_chain(shape.width, shape.height, shape.depth) ||
        shape.sample_count == 0 || shape.sample_count > 32 || (shape.sample_count > 1 && (is_1d || is_3d))) {
        return false;
    }
    // Slices are the outer loop and mips the inner one, so subresource = slice * mip_levels + mip.
    // A 4x4 RGBA8 texture with 3 mips packs at offsets 0, 64 and 80, for a total of 96.
    for (std::uint32_t slice = 0; slice < shape.array_size; ++slice) {
        for (std::uint32_t mip = 0; mip < shape.mip_levels; ++mip) {
            subresource_place place;
            place.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(shape.width >> mip));
            place.height = std::max<std::uint32_t>(1, shape.height >> mip);
            place.depth = std::max<std::uint32_t>(1, shape.depth >> mip);
            place.row_pitch = std::size_t{place.width} * texel;
            place.slice_pitch = place.row_pitch * place.height;
            // All sample planes of a subresource are stored one after another within its bytes.
            place.bytes = place.slice_pitch * place.depth * shape.sample_count;
            place.offset = total;
            total = align_up(total + place.bytes, 16);
            places.push_back(place);
        }
    }
    return true;
}

} // namespace

std::uint32_t full_mip_chain(std::uint64_t width, std::uint32_t height, std::uint32_t depth)
{
    // 8x4x1 halves to 4x2, 2x1 and 1x1, which gives 4 levels.
    std::uint32_t levels = 1;
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max<std::uint64_t>(1, width / 2);
        height = std::max<std::uint32_t>(1, height / 2);
        depth = std::max<std::uint32_t>(1, depth / 2);
        ++levels;
    }
    return levels;
}

bool can_hold(const resource_shape& shape)
{
    std::vector<subresource_place> places;
    std::size_t total = 0;
    // Runs the full validation and discards the layout.
    return lay_out(shape, places, total);
}

bool copy_compatible(const resource_shape& a, const resource_shape& b)
{
    if (a.is_buffer || b.is_buffer) {
        return a.is_buffer && b.is_buffer && a.width == b.width;
    }
    // Textures must match in every extent and count, and their formats need only share a family.
    return a.dimension == b.dimension && a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.array_size == b.array_size &&
           a.mip_levels == b.mip_levels && a.sample_count == b.sample_count &&
           same_format_family(static_cast<DXGI_FORMAT>(a.format), static_cast<DXGI_FORMAT>(b.format));
}

resource_memory::resource_memory(const resource_shape& shape, LUID adapter, std::vector<subresource_place> places,
                                 std::unique_ptr<shared_segment> segment, std::size_t data_offset,
                                 std::size_t data_bytes)
    : shape_(shape), adapter_(adapter), places_(std::move(places)), segment_(std::move(segment)),
      data_bytes_(data_bytes)
{
    if (segment_) {
        // In a shared segment the data starts after the header area. Otherwise it lives in local_.
        data_ = segment_->data() + data_offset;
    } else {
        local_.resize(data_bytes);
        data_ = local_.data();
    }
}

std::shared_ptr<resource_memory> resource_memory::create(const resource_shape& shape, LUID adapter, bool shared)
{
    std::vector<subresource_place> places;
    std::size_t total = 0;
    if (!lay_out(shape, places, total)) {
        return nullptr;
    }
    if (!shared) {
        return std::make_shared<resource_memory>(shape, adapter, std::move(places), nullptr, 0, total);
    }
    // The segment is 256 bytes plus the packed data.
    auto segment = shared_segment::create(segment_data_offset + total);
    if (!segment) {
        return nullptr;
    }
    // The lock is set up before the header is written. On failure the new segment is dropped.
    if (!make_segment_lock(segment->data() + segment_lock_offset)) {
        return nullptr;
    }
    const segment_header header{segment_magic, segment_version, 0, adapter, shape, total};
    std::memcpy(segment->data(), &header, sizeof header);
    return std::make_shared<resource_memory>(shape, adapter, std::move(places), std::move(segment),
                                             segment_data_offset, total);
}

std::shared_ptr<resource_memory> resource_memory::open_shared(std::uint64_t id)
{
    auto segment = shared_segment::open(id);
    if (!segment || segment->size() < segment_data_offset) {
        return nullptr;
    }
    segment_header header{};
    std::memcpy(&header, segment->data(), sizeof header);
    std::vector<subresource_place> places;
    std::size_t total = 0;
    // The header comes from another process: trust it only when it describes exactly this segment.
    if (header.magic != segment_magic || header.version != segment_version || !lay_out(header.shape, places, total) ||
        header.data_bytes != total || segment->size() < segment_data_offset + total) {
        return nullptr;
    }
    return std::make_shared<resource_memory>(header.shape, header.adapter, std::move(places), std::move(segment),
                                             segment_data_offset, total);
}

bool copy_rect(const texel_view& to, std::uint32_t dx, std::uint32_t dy, const texel_view& from, std::uint32_t sx,
               std::uint32_t sy, std::uint32_t width, std::uint32_t height)
{
    const auto fits = [](const texel_view& view, std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
        // The sums are taken in 64 bits, so x + w cannot wrap around.
        return view.base && x + w <= view.width && y + h <= view.height;
    };
    if (to.texel_bytes != from.texel_bytes || !fits(to, dx, dy, width, height) || !fits(from, sx, sy, width, height)) {
        return false;
    }
    const std::size_t row_bytes = std::size_t{width} * to.texel_bytes;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Each row copies only width * texel_bytes bytes, so the two views' pitches may differ.
        std::memmove(to.base + (dy + row) * to.row_pitch + std::size_t{dx} * to.texel_bytes,
                     from.base + (sy + row) * from.row_pitch + std::size_t{sx} * from.texel_bytes, row_bytes);
    }
    return true;
}

std::atomic_ref<std::uint64_t> resource_memory::holder() const
{
    // Valid only with a segment. Both callers check segment_ first.
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(segment_->data() + segment_holder_offset));
}

void resource_memory::hold_outside_common(std::uint64_t token, bool outside)
{
    if (!segment_) {
        return;
    }
    if (outside) {
        // Marking the resource outside COMMON overwrites whatever token was stored.
        holder().store(token, std::memory_order_release);
        return;
    }
    auto expected = token;
    // The slot is cleared only while it still holds this token, so another holder's mark is left
    // in place.
    holder().compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

bool resource_memory::held_outside_common_by_other(std::uint64_t token) const
{
    if (!segment_) {
        return false;
    }
    const auto held_by = holder().load(std::memory_order_acquire);
    // 0 means nobody holds the resource outside COMMON.
    return held_by != 0 && held_by != token;
}

void resource_memory::copy_all_from(const resource_memory& source)
{
    std::vector<std::byte> scratch;
    // The source is read under its own lock, which is released before this segment's lock is
    // taken, so the two locks are never held together.
    const std::byte* bytes = source.stable_data(scratch);
    if (!segment_) {
        std::memcpy(data_, bytes, data_bytes_);
        return;
    }
    const segment_lock_holder turn(segment_->data() + segment_lock_offset);
    std::memcpy(data_, bytes, data_bytes_);
}

const std::byte* resource_memory::stable_data(std::vector<std::byte>& scratch) const
{
    if (!segment_) {
        return data_;
    }
    // A shared segment is copied into scratch under its lock. The returned pointer is valid until
    // scratch changes.
    scratch.resize(data_bytes_);
    const segment_lock_holder turn(segment_->data() + segment_lock_offset);
    std::memcpy(scratch.data(), data_, data_bytes_);
    return scratch.data();
}

texel_view view_of(const resource_memory& memory, const std::byte* bytes, std::uint32_t subresource)
{
    const auto& place = memory.place(subresource);
    const auto texel = memory.shape().is_buffer ? 1u : bytes_per_texel(static_cast<DXGI_FORMAT>(memory.shape().format));
    // Builds a view over caller-supplied bytes, such as a copy from stable_data. Buffers count one
    // byte per texel.
    return {const_cast<std::byte*>(bytes) + place.offset, place.row_pitch, place.width, place.height, texel};
}

texel_view view_of(const resource_memory& memory, std::uint32_t subresource, std::uint32_t slice)
{
    const auto& place = memory.place(subresource);
    const auto texel = memory.shape().is_buffer ? 1u : bytes_per_texel(static_cast<DXGI_FORMAT>(memory.shape().format));
    // Each slice advances slice_pitch bytes into the subresource.
    return {memory.data() + place.offset + place.slice_pitch * slice, place.row_pitch, place.width, place.height,
            texel};
}

} // namespace corvanta_d3d
