/*
 * Spawns a program with two pipes standing in for its standard input and output, and exchanges one
 * line at a time with it. The constructor wires the child's ends to its stdin and stdout and keeps
 * the parent's ends. ask writes a line, then reads until a newline, buffering anything past it in
 * pending_ for the next call. finish closes both parent ends, which gives the child end of input,
 * then reaps it; the destructor calls finish, and any later call returns -1.
 */
#include "testing/d3d/child_process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanta::testing {

child_process::child_process(const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // O_CLOEXEC keeps both pipes' original descriptors out of the exec'd child; the dup2 copies
    // are made without that flag, so only fds 0 and 1 stay open in it.
    if (pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn rather than posix_spawnp, so argv[0] is taken as a path with no PATH search; the
    // child inherits this process's environment.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so a read sees end of file once the child exits instead
    // of waiting on the parent's own open write end.
    close(input[0]);
    close(output[1]);
    to_child_ = input[1];
    from_child_ = output[0];
    if (spawned != 0) {
        close(to_child_);
        close(from_child_);
        throw std::runtime_error("posix_spawn failed for " + arguments[0]);
    }
}

child_process::~child_process()
{
    finish();
}

std::string child_process::ask(const std::string& line)
{
    const std::string sent = line + "\n";
    // A short write is treated like a failed one, and nothing is read.
    if (to_child_ < 0 || write(to_child_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        return "";
    }
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            auto answer = pending_.substr(0, end);
            // Bytes past the newline stay buffered, so an answer that arrived together with the
            // previous one is returned by the next ask.
            pending_.erase(0, end + 1);
            return answer;
        }
        char buffer[512];
        const auto got = read(from_child_, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of file or a read error ends the wait with ""; an interruption by a signal
            // retries the read.
            return "";
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

int child_process::finish()
{
    if (pid_ < 0) {
        return -1;
    }
    close(to_child_);
    close(from_child_);
    // Marks the descriptors closed, so ask returns "" instead of writing to a stale descriptor.
    to_child_ = from_child_ = -1;
    int status = 0;
    // Retries waitpid only when a signal interrupted it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by a signal reports -1, like an already finished child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvanta::testing
