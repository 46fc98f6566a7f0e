#include "platform/parent_process.h"

#include "platform/posix/exit_code_record.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace corvanta::platform {
namespace {

using namespace exit_code_channel_detail;

const exit_code_record* as_record(const void* view)
{
    return static_cast<const exit_code_record*>(view);
}

} // namespace

parent_process::~parent_process()
{
    close();
}

std::uint32_t parent_process::open(std::uint32_t pid)
{
    close();
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) {
        return static_cast<std::uint32_t>(errno);
    }
    pidfd_ = fd;
    pid_ = pid;
    // Read while the pidfd pins the process: if it is still running afterwards, the start time is its own.
    start_time_ = process_start_time(pid).value_or(0);
    attach_exit_code_channel();
    return 0;
}

bool parent_process::is_open() const
{
    return pidfd_ >= 0;
}

void parent_process::attach_exit_code_channel()
{
    if (channel_ != nullptr || start_time_ == 0) {
        return;
    }
    const int fd = ::shm_open(segment_name(pid_).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // Only a record that this user's game made can speak for it.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        info.st_size < static_cast<off_t>(sizeof(exit_code_record))) {
        ::close(fd);
        return;
    }
    void* view = ::mmap(nullptr, sizeof(exit_code_record), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return;
    }
    const auto* record = as_record(view);
    if (record->magic.load(std::memory_order_acquire) != record_magic ||
        record->start_time.load(std::memory_order_relaxed) != start_time_) {
        ::munmap(view, sizeof(exit_code_record));
        ::close(fd);
        return;
    }
    channel_fd_ = fd;
    channel_ = view;
}

void parent_process::release_exit_code_channel(bool remove_name)
{
    if (channel_ == nullptr) {
        return;
    }
    if (remove_name) {
        // The game removes the name at a normal exit; after an abnormal end the helper does, unless the name
        // already belongs to a newer segment. While the game runs the name stays, for a later helper.
        struct stat mapped {};
        struct stat named {};
        const std::string name = segment_name(pid_);
        const std::string path = "/dev/shm" + name;
        if (::fstat(channel_fd_, &mapped) == 0 && ::stat(path.c_str(), &named) == 0 && mapped.st_ino == named.st_ino &&
            mapped.st_dev == named.st_dev) {
            ::shm_unlink(name.c_str());
        }
    }
    ::munmap(const_cast<void*>(channel_), sizeof(exit_code_record));
    ::close(channel_fd_);
    channel_ = nullptr;
    channel_fd_ = -1;
}

std::uint32_t parent_process::query(parent_status& status)
{
    if (pidfd_ < 0) {
        return EBADF;
    }
    pollfd entry{pidfd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0) {
        return static_cast<std::uint32_t>(errno);
    }
    if (ready == 0) {
        // The game may set up its channel after the helper opened it (only in unusual orders of start-up).
        attach_exit_code_channel();
        status = parent_status{};
        return 0;
    }
    parent_status ended{true, std::nullopt};
    if (channel_ != nullptr) {
        const auto* record = as_record(channel_);
        if (record->state.load(std::memory_order_acquire) == state_exited) {
            ended.exit_code = record->exit_code.load(std::memory_order_relaxed);
        }
    }
    ended_ = true;
    status = ended;
    return 0;
}

void parent_process::close()
{
    release_exit_code_channel(ended_);
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
    pidfd_ = -1;
    pid_ = 0;
    start_time_ = 0;
    ended_ = false;
}

} // namespace corvanta::platform
