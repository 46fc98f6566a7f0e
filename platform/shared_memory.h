// Named shared memory that another process opens by name.
//
// Windows: a paging-file-backed file mapping. Linux: a POSIX shared-memory object ("/" + name, owner
// read/write only). Creation is exclusive on both: a name that is already in use is a failure, never a
// silent share of someone else's memory. A view stays valid after its mapping object is closed.
// On Linux the creator removes the name when it closes the mapping; a creator that dies without closing
// leaves the name behind until the system restarts or someone removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace corvanta::platform {

enum class shared_memory_failure {
    none,
    already_exists, // the name is in use
    invalid_handle, // Windows: the name belongs to an object that is not a mapping
    disk_full,      // no room to back the memory
    not_found,      // open: no object of that name
    too_small,      // open: the object is smaller than the size asked for
    other,
};

struct shared_memory_status {
    shared_memory_failure failure = shared_memory_failure::none;
    // The system's error number (Windows last error, Linux errno); 0 when there was none.
    std::uint32_t system_code = 0;
};

class shared_memory_mapping {
public:
    shared_memory_mapping() noexcept = default;
    shared_memory_mapping(shared_memory_mapping&& other) noexcept;
    shared_memory_mapping& operator=(shared_memory_mapping&& other) noexcept;
    shared_memory_mapping(const shared_memory_mapping&) = delete;
    shared_memory_mapping& operator=(const shared_memory_mapping&) = delete;
    ~shared_memory_mapping();

    // A new object of `size` bytes, zero-filled, under `name`.
    static shared_memory_mapping create_exclusive(const std::string& name, std::size_t size,
                                                  shared_memory_status& status);
    // An existing object of at least `size` bytes, for reading and writing.
    static shared_memory_mapping open_existing(const std::string& name, std::size_t size,
                                               shared_memory_status& status);

    explicit operator bool() const noexcept { return handle_ != invalid_handle; }
    void close() noexcept;

private:
    friend class shared_memory_view;
#if defined(_WIN32)
    using native_handle = void*;
    static constexpr native_handle invalid_handle = nullptr;
#else
    using native_handle = int;
    static constexpr native_handle invalid_handle = -1;
#endif
    native_handle handle_ = invalid_handle;
#if !defined(_WIN32)
    std::string name_; // the object to remove on close; empty when this side did not create it
#endif
};

class shared_memory_view {
public:
    shared_memory_view() noexcept = default;
    shared_memory_view(shared_memory_view&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    shared_memory_view& operator=(shared_memory_view&& other) noexcept
    {
        if (this != &other) {
            unmap();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    shared_memory_view(const shared_memory_view&) = delete;
    shared_memory_view& operator=(const shared_memory_view&) = delete;
    ~shared_memory_view() { unmap(); }

    // The first `size` bytes of the mapping, readable and writable.
    static shared_memory_view map(const shared_memory_mapping& mapping, std::size_t size,
                                  shared_memory_status& status);

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }
    void unmap() noexcept;

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace corvanta::platform
