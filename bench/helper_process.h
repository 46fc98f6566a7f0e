// The real helper program started by a benchmark that plays the game's side of the block.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace corvanta::bench {

// Starts the program with `arguments` (the program first) and HOME set to `home`, where its log goes;
// its console output is dropped. The process id, or -1.
inline pid_t spawn_helper(const std::vector<std::string>& arguments, const std::filesystem::path& home)
{
    std::vector<std::string> environment{"HOME=" + home.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "HOME=", 5) != 0) {
            environment.emplace_back(*entry);
        }
    }
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

// The helper's peak resident memory so far, from the kernel's high-water mark; 0 once it has gone. (The
// rusage of a spawned child is no measure: it counts the spawning process's own peak from before exec.)
inline double peak_mib(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

} // namespace corvanta::bench
