#include "platform/exit_code_channel.h"

#include "platform/library_pin.h"
#include "platform/posix/exit_code_record.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace corvanta::platform {
namespace {

using namespace exit_code_channel_detail;

exit_code_record* published_record = nullptr;
pid_t publishing_pid = 0;

void publish_exit_status(int status, void*)
{
    // A child made with fork() inherits the handler; only the process that registered it owns the record.
    if (published_record == nullptr || ::getpid() != publishing_pid) {
        return;
    }
    published_record->exit_code.store(static_cast<std::uint32_t>(status), std::memory_order_relaxed);
    published_record->state.store(state_exited, std::memory_order_release);
    ::shm_unlink(segment_name(static_cast<std::uint32_t>(publishing_pid)).c_str());
}

void create_channel()
{
    // glibc calls the handler at exit, so the code holding it must still be loaded then: a game that
    // dlclose()s the library would otherwise crash on its way out.
    if (!keep_library_loaded()) {
        return;
    }
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const auto start_time = process_start_time(pid);
    if (!start_time) {
        return;
    }
    const std::string name = segment_name(pid);
    // A segment left by an earlier process with this pid is reused and cleared by the truncation to 0.
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    void* view = MAP_FAILED;
    if (::ftruncate(fd, 0) == 0 && ::ftruncate(fd, sizeof(exit_code_record)) == 0) {
        view = ::mmap(nullptr, sizeof(exit_code_record), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    ::close(fd);
    if (view == MAP_FAILED) {
        ::shm_unlink(name.c_str());
        return;
    }
    auto* record = static_cast<exit_code_record*>(view);
    record->start_time.store(*start_time, std::memory_order_relaxed);
    record->exit_code.store(0, std::memory_order_relaxed);
    record->state.store(state_running, std::memory_order_relaxed);
    record->magic.store(record_magic, std::memory_order_release);

    publishing_pid = static_cast<pid_t>(pid);
    published_record = record;
    if (::on_exit(publish_exit_status, nullptr) != 0) {
        published_record = nullptr;
        ::munmap(view, sizeof(exit_code_record));
        ::shm_unlink(name.c_str());
    }
    // On success the mapping stays for the life of the process: the handler writes through it at exit.
}

} // namespace

void publish_exit_code_at_exit()
{
    static std::once_flag once;
    std::call_once(once, create_channel);
}

} // namespace corvanta::platform
