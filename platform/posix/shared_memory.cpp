/*
 * Wraps POSIX shared-memory objects. shared_memory_mapping owns the descriptor and, on the
 * creating side, the name to remove, while shared_memory_view owns an mmap made from that
 * descriptor. A caller creates or opens a mapping and then maps a view from it. After that the
 * view no longer needs the descriptor, so the mapping may be closed first. Failures never throw:
 * they come back through the status argument, with the errno kept.
 */
#include "platform/shared_memory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvanta::platform {
namespace {

// POSIX object names are one path element after a leading slash.
bool valid_name(const std::string& name)
{
    // Embedded NULs are refused because c_str() would cut the name short, and the length bound
    // keeps the name plus the slash that callers add within 255 characters.
    return !name.empty() && name.size() < 255 && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

shared_memory_status failed(shared_memory_failure failure, int error)
{
    return {failure, static_cast<std::uint32_t>(error)};
}

} // namespace

shared_memory_mapping::shared_memory_mapping(shared_memory_mapping&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)), name_(std::move(other.name_))
{
    // Clearing the moved-from name keeps its destructor from unlinking an object it no longer
    // owns.
    other.name_.clear();
}

shared_memory_mapping& shared_memory_mapping::operator=(shared_memory_mapping&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalid_handle);
        name_ = std::move(other.name_);
        other.name_.clear();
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
        ::close(handle_);
        handle_ = invalid_handle;
    }
    // Only create_exclusive stores a name, so a mapping from open_existing closes its descriptor
    // without removing the object.
    if (!name_.empty()) {
        ::shm_unlink(name_.c_str());
        name_.clear();
    }
}

shared_memory_mapping shared_memory_mapping::create_exclusive(const std::string& name, std::size_t size,
                                                              shared_memory_status& status)
{
    status = {};
    shared_memory_mapping mapping;
    if (!valid_name(name)) {
        status = failed(shared_memory_failure::other, EINVAL);
        return mapping;
    }
    const std::string object_name = "/" + name;
    // O_EXCL makes an existing name fail with EEXIST instead of opening it, and the mode gives
    // access to the owning user alone.
    const int fd = ::shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int error = errno;
        status = failed(error == EEXIST ? shared_memory_failure::already_exists : shared_memory_failure::other,
                        error);
        return mapping;
    }
    mapping.handle_ = fd;
    // The name is stored before sizing, so that on failure the close below also unlinks the
    // half-made object.
    mapping.name_ = object_name;
    // posix_fallocate reserves the pages now, so a full /dev/shm shows here rather than as a SIGBUS later.
    int error = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    if (error == 0) {
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    }
    if (error != 0) {
        status = failed(error == ENOSPC ? shared_memory_failure::disk_full : shared_memory_failure::other, error);
        mapping.close();
    }
    return mapping;
}

shared_memory_mapping shared_memory_mapping::open_existing(const std::string& name, std::size_t size,
                                                           shared_memory_status& status)
{
    status = {};
    shared_memory_mapping mapping;
    if (!valid_name(name)) {
        // A malformed name cannot exist as an object, so it is reported as not found.
        status = failed(shared_memory_failure::not_found, ENOENT);
        return mapping;
    }
    const std::string object_name = "/" + name;
    const int fd = ::shm_open(object_name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        status = failed(error == ENOENT ? shared_memory_failure::not_found : shared_memory_failure::other, error);
        return mapping;
    }
    mapping.handle_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        status = failed(shared_memory_failure::other, errno);
        mapping.close();
    } else if (static_cast<std::size_t>(info.st_size) < size) {
        // Touching a page past the object's end would raise SIGBUS in this process.
        status = failed(shared_memory_failure::too_small, EINVAL);
        mapping.close();
    }
    return mapping;
}

void shared_memory_view::unmap() noexcept
{
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        // Resetting both fields makes a second unmap, or the destructor after an unmap, do
        // nothing.
        size_ = 0;
    }
}

shared_memory_view shared_memory_view::map(const shared_memory_mapping& mapping, std::size_t size,
                                           shared_memory_status& status)
{
    status = {};
    shared_memory_view view;
    if (!mapping) {
        status = failed(shared_memory_failure::other, EBADF);
        return view;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapping.handle_, 0);
    // On failure the view stays empty, so its bool test is false.
    if (data == MAP_FAILED) {
        status = failed(shared_memory_failure::other, errno);
        return view;
    }
    view.data_ = data;
    view.size_ = size;
    return view;
}

} // namespace corvanta::platform
