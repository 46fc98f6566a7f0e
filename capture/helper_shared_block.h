// The block that the library and the helper process both map: a fixed binary layout, no lock.
//
// Each side writes only its own fields, each with one store of the field's width. Texts are copied in
// place. A side that publishes a text together with a flag writes the text first and the flag with
// release order; the reader loads the flag with acquire order before it reads the text:
//   crash_folder, store_crash_video  ->  crash_signalled   (library -> helper)
//   texture_name, gpu_device_id,
//   adapter_luid                     ->  texture_handle    (library -> helper)
//   saved crash output               ->  helper_done       (helper -> library)
// Scalars are always read and written through the accessors below so that neither compiler nor CPU
// tears or reorders them.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace corvanta::shared_mem {

inline constexpr std::size_t helper_shared_block_size = 0x4160;
inline constexpr std::size_t key_slot_count = 64;
inline constexpr std::size_t key_name_size = 256;
inline constexpr std::size_t texture_name_size = 100;
inline constexpr std::size_t crash_folder_size = 200;

// Object name: this prefix, then 32 lower-case hex digits.
inline constexpr char block_name_prefix[] = "corvanta_shared_mem_";

struct helper_shared_block {
    std::uint8_t active;             // library: 1 while live; the helper leaves when it reads 0
    std::uint8_t padding_0[7];
    std::uint64_t adapter_luid;      // library: LUID of the adapter to open the texture on, 0 when unknown
    std::uint64_t texture_handle;    // library: shared texture handle, 0 when none
    std::uint64_t key_state;         // library: bit i set while tracked key i is held
    std::uint8_t key_count;          // library: 0 to 64
    char key_names[key_slot_count][key_name_size]; // library: NUL-terminated within each slot
    std::uint8_t crash_signalled;    // library
    std::uint8_t helper_done;        // helper
    std::uint8_t resolution_changed; // library; the helper does not read it
    std::uint8_t store_crash_video;  // library, written before crash_signalled
    std::uint8_t stop_request;       // library sets 1; helper writes 0 when it starts; resume writes 0
    std::uint8_t padding_1[2];
    std::int32_t frames_held;        // helper (library zeroes)
    std::int32_t key_ring_index;     // helper (library zeroes)
    char texture_name[texture_name_size]; // library: Direct3D 12 shared texture name
    std::uint32_t gpu_device_id;     // library: PCI device id of that adapter, for a zero adapter_luid
    char crash_folder[crash_folder_size]; // library: written before crash_signalled
};

static_assert(std::endian::native == std::endian::little, "the block is little-endian on both sides");
static_assert(std::is_standard_layout_v<helper_shared_block>);
static_assert(std::is_trivially_copyable_v<helper_shared_block>);
static_assert(sizeof(helper_shared_block) == helper_shared_block_size);
static_assert(offsetof(helper_shared_block, active) == 0x0000);
static_assert(offsetof(helper_shared_block, adapter_luid) == 0x0008);
static_assert(offsetof(helper_shared_block, texture_handle) == 0x0010);
static_assert(offsetof(helper_shared_block, key_state) == 0x0018);
static_assert(offsetof(helper_shared_block, key_count) == 0x0020);
static_assert(offsetof(helper_shared_block, key_names) == 0x0021);
static_assert(offsetof(helper_shared_block, crash_signalled) == 0x4021);
static_assert(offsetof(helper_shared_block, helper_done) == 0x4022);
static_assert(offsetof(helper_shared_block, resolution_changed) == 0x4023);
static_assert(offsetof(helper_shared_block, store_crash_video) == 0x4024);
static_assert(offsetof(helper_shared_block, stop_request) == 0x4025);
static_assert(offsetof(helper_shared_block, frames_held) == 0x4028);
static_assert(offsetof(helper_shared_block, key_ring_index) == 0x402C);
static_assert(offsetof(helper_shared_block, texture_name) == 0x4030);
static_assert(offsetof(helper_shared_block, gpu_device_id) == 0x4094);
static_assert(offsetof(helper_shared_block, crash_folder) == 0x4098);

// Both processes must agree without a shared lock table, so every scalar must be lock-free.
static_assert(std::atomic_ref<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);

// A LUID as adapter_luid holds it: the high part in the upper 32 bits.
constexpr std::uint64_t luid_value(std::uint32_t low_part, std::int32_t high_part)
{
    return (std::uint64_t{static_cast<std::uint32_t>(high_part)} << 32) | low_part;
}

template <class T>
T load_acquire(const T& field) noexcept
{
    static_assert(std::is_integral_v<T>);
    // An atomic load of these widths is a plain read: nothing is written through the cast.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

template <class T, class U>
void store_release(T& field, U value) noexcept
{
    static_assert(std::is_integral_v<T>);
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_release);
}

// The text of a fixed-size field up to its NUL, or the whole field when the other side left none.
template <std::size_t N>
std::string read_text(const char (&field)[N])
{
    const void* end = std::memchr(field, 0, N);
    const auto length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
    return std::string(field, length);
}

} // namespace corvanta::shared_mem
