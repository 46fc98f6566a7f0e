// A stand-in for the helper program in tests of the launch and watch logic.
//
// It takes the helper's command line, opens the block named by -n, clears its stop request, and then
// polls the block until it is told to go: active 0 ("inactive"), stop request 1 ("stop"), or a crash
// signal ("crash": it sets helper_done first). It also leaves when its parent process is gone
// ("parent") or after two minutes ("timeout"), so a failed test leaves nothing behind.
//
// Environment, set by the test before the library starts it:
//   CORVANTA_STUB_RECORD_DIR   folder for <pid>.program (the program's name as its starter gave it),
//                              <pid>.args (one argument a line), <pid>.fds (the descriptors it was
//                              started with), <pid>.ready (written once it polls the block) and
//                              <pid>.exit (the reason it left)
//   CORVANTA_STUB_EXIT_CODE    exit at once with this code, before opening the block ("at_once")
//   CORVANTA_STUB_LINGER_MS    stay this long after being told to go
//   CORVANTA_STUB_ON_CRASH     what a crash signal does: "done" (the default: set helper_done and go),
//                              "never" (keep polling without setting it) or "die" (go without setting it)
//   CORVANTA_STUB_DONE_DELAY_MS  wait this long after the crash signal before acting on it
// On a crash signal it writes <pid>.crash: the store_crash_video byte and the crash folder it read.
#include "capture/helper_shared_block.h"
#include "platform/shared_memory.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

using namespace corvanta;
namespace fs = std::filesystem;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

long process_id()
{
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

// Written under a temporary name and renamed, so a test never reads half a file.
void record(const std::string& suffix, const std::string& text)
{
    const auto folder = environment("CORVANTA_STUB_RECORD_DIR");
    if (folder.empty()) {
        return;
    }
    const auto target = fs::path(folder) / (std::to_string(process_id()) + suffix);
    const auto temporary = fs::path(target).concat(".tmp");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
    }
    std::error_code ignored;
    fs::rename(temporary, target, ignored);
}

std::string open_descriptors()
{
    std::string text;
#if !defined(_WIN32)
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) {
        return text;
    }
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        text += entry->d_name;
        text += '\n';
    }
    ::closedir(listing);
#endif
    return text;
}

bool parent_gone([[maybe_unused]] long parent)
{
#if defined(_WIN32)
    return false;
#else
    return static_cast<long>(::getppid()) != parent;
#endif
}

std::string option_value(const std::vector<std::string>& arguments, const std::string& option)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) {
            return arguments[i + 1];
        }
    }
    return {};
}

std::string watch(shared_mem::helper_shared_block& block, long parent)
{
    using namespace std::chrono;
    const auto give_up = steady_clock::now() + minutes(2);
    bool crash_seen = false;
    while (steady_clock::now() < give_up) {
        if (shared_mem::load_acquire(block.active) == 0) {
            return "inactive";
        }
        if (shared_mem::load_acquire(block.stop_request) == 1) {
            return "stop";
        }
        if (shared_mem::load_acquire(block.crash_signalled) == 1 && !crash_seen) {
            crash_seen = true;
            const std::string folder(block.crash_folder, std::find(std::begin(block.crash_folder), std::end(block.crash_folder), '\0'));
            record(".crash", std::to_string(shared_mem::load_acquire(block.store_crash_video)) + '\n' + folder);
            if (const auto delay = environment("CORVANTA_STUB_DONE_DELAY_MS"); !delay.empty()) {
                std::this_thread::sleep_for(milliseconds(std::atoi(delay.c_str())));
            }
            const auto on_crash = environment("CORVANTA_STUB_ON_CRASH");
            if (on_crash == "die") {
                return "crash_without_done";
            }
            if (on_crash != "never") {
                shared_mem::store_release(block.helper_done, 1);
                return "crash";
            }
        }
        if (parent_gone(parent)) {
            return "parent";
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return "timeout";
}

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    const long parent = 0;
#else
    const long parent = static_cast<long>(::getppid());
#endif
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string listed;
    for (const auto& argument : arguments) {
        listed += argument + '\n';
    }
    record(".fds", open_descriptors());
    record(".program", argv[0]);
    record(".args", listed);

    std::string reason;
    int exit_code = 0;
    if (const auto at_once = environment("CORVANTA_STUB_EXIT_CODE"); !at_once.empty()) {
        reason = "at_once";
        exit_code = std::atoi(at_once.c_str());
    } else {
        platform::shared_memory_status status;
        const auto name = option_value(arguments, "-n");
        const auto size = sizeof(shared_mem::helper_shared_block);
        auto mapping = platform::shared_memory_mapping::open_existing(name, size, status);
        auto view = mapping ? platform::shared_memory_view::map(mapping, size, status) : platform::shared_memory_view{};
        if (!view) {
            reason = "no_block";
        } else {
            auto& block = *static_cast<shared_mem::helper_shared_block*>(view.data());
            shared_mem::store_release(block.stop_request, 0);
            record(".ready", "");
            reason = watch(block, parent);
        }
    }
    if (const auto linger = environment("CORVANTA_STUB_LINGER_MS"); !linger.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger.c_str())));
    }
    record(".exit", reason);
    return exit_code;
}
