/*
 * Wraps named page-file-backed mappings and views of them. A creator uses create_exclusive, which
 * refuses a name that already exists; a peer uses open_existing. Either mapping is then passed to
 * shared_memory_view::map to get memory. Failures come back in a shared_memory_status
 * out-parameter, together with an empty mapping or view. Each type closes or unmaps what it holds
 * when destroyed.
 */
#include "platform/shared_memory.h"

#include <utility>
#include <windows.h>

namespace corvanta::platform {
namespace {

// Translates Win32 errors into the failure kinds callers test, keeping the raw code; any unlisted
// code becomes other.
shared_memory_status from_last_error(DWORD error)
{
    switch (error) {
    case ERROR_ALREADY_EXISTS: return {shared_memory_failure::already_exists, error};
    case ERROR_INVALID_HANDLE: return {shared_memory_failure::invalid_handle, error};
    case ERROR_DISK_FULL: return {shared_memory_failure::disk_full, error};
    case ERROR_FILE_NOT_FOUND: return {shared_memory_failure::not_found, error};
    default: return {shared_memory_failure::other, error};
    }
}

} // namespace

// The source is left holding invalid_handle, so its destructor closes nothing.
shared_memory_mapping::shared_memory_mapping(shared_memory_mapping&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle))
{
}

shared_memory_mapping& shared_memory_mapping::operator=(shared_memory_mapping&& other) noexcept
{
    // The self-move check stops close() from closing the handle that is about to be kept.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalid_handle);
    }
    return *this;
}

shared_memory_mapping::~shared_memory_mapping()
{
    close();
}

void shared_memory_mapping::close() noexcept
{
    if (handle_ != invalid_handle) {
        ::CloseHandle(handle_);
        handle_ = invalid_handle;
    }
}

shared_memory_mapping shared_memory_mapping::create_exclusive(const std::string& name, std::size_t size,
                                                              shared_memory_status& status)
{
    status = {};
    shared_memory_mapping mapping;
    // An empty name makes an unnamed mapping: created, but no other process could ever open it.
    if (name.empty()) {
        status = from_last_error(ERROR_INVALID_NAME);
        return mapping;
    }
    // The size is split into high and low DWORDs; for example, 0x100000010 bytes gives high 1 and
    // low 16.
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE handle = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                         static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                         name.c_str());
    // Read at once, so that no later call overwrites it; the code is needed even when the call
    // returns a handle.
    const DWORD error = ::GetLastError();
    if (handle == nullptr) {
        status = from_last_error(error);
        return mapping;
    }
    // The call hands back an existing object of that name with this last error; sharing it would let
    // whoever made it read and steer our block.
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(handle);
        status = from_last_error(error);
        return mapping;
    }
    // Only a newly created object is kept, and status stays at its cleared value.
    mapping.handle_ = handle;
    return mapping;
}

shared_memory_mapping shared_memory_mapping::open_existing(const std::string& name, std::size_t /*size*/,
                                                           shared_memory_status& status)
{
    // The size is checked by MapViewOfFile, which refuses a view larger than the object.
    status = {};
    shared_memory_mapping mapping;
    // Asks for read and write access. The status comes from the last error; for example, a name
    // with no object gives not_found.
    HANDLE handle = ::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (handle == nullptr) {
        status = from_last_error(::GetLastError());
        return mapping;
    }
    mapping.handle_ = handle;
    return mapping;
}

void shared_memory_view::unmap() noexcept
{
    // The null check lets unmap be called again, and from the destructor, without a second
    // UnmapViewOfFile.
    if (data_ != nullptr) {
        ::UnmapViewOfFile(data_);
        data_ = nullptr;
        size_ = 0;
    }
}

shared_memory_view shared_memory_view::map(const shared_memory_mapping& mapping, std::size_t size,
                                           shared_memory_status& status)
{
    status = {};
    shared_memory_view view;
    // The view starts at offset 0. A mapped view keeps the section object alive, so the view can
    // outlive the mapping's handle.
    void* data = ::MapViewOfFile(mapping.handle_, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (data == nullptr) {
        const DWORD error = ::GetLastError();
        // Every mapping failure is reported as other, with the raw code kept, unlike the create
        // and open paths.
        status = {shared_memory_failure::other, error};
        return view;
    }
    view.data_ = data;
    view.size_ = size;
    return view;
}

} // namespace corvanta::platform
