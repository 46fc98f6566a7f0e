/*
 * Starts the child with posix_spawn, using a merged environment, a pipe as its standard input and
 * truncated files for its output. running reaps the child without blocking and keeps its status,
 * which wait in child_process.cpp then returns. The destructor closes the pipe, kills and reaps a
 * child whose end was never seen, and removes the child's exit-code shared-memory name.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's own environment, copied and edited below.
extern char** environ;

namespace corvanta::helper_testing {

child_process::child_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             const std::filesystem::path& output_folder, const std::string& tag,
                             const std::filesystem::path& working_folder)
    : output_path_(std::filesystem::absolute(output_folder / (tag + ".out"))),
      error_path_(std::filesystem::absolute(output_folder / (tag + ".err")))
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Any inherited variable named in `environment` is dropped here and re-added only with a
        // non-empty value. For example, {"HOME", ""} removes HOME from the child.
        if (environment.count(text.substr(0, text.find('='))) == 0) {
            variables.push_back(text);
        }
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty()) {
            variables.push_back(name + "=" + value);
        }
    }
    std::vector<char*> environment_pointers;
    for (auto& variable : variables) {
        // The pointers point into `variables`, which is not resized afterwards, so they stay valid
        // through posix_spawn.
        environment_pointers.push_back(variable.data());
    }
    environment_pointers.push_back(nullptr);

    // argv[0] is the program's path, followed by the caller's arguments.
    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argument_pointers;
    for (auto& argument : argument_texts) {
        argument_pointers.push_back(argument.data());
    }
    argument_pointers.push_back(nullptr);

    int input_pipe[2];
    // Both ends are close-on-exec so they do not leak into the child. dup2 onto stdin clears that
    // flag on the copy, so only standard input reaches the child.
    if (::pipe2(input_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
    if (!working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    }
    // The child creates or truncates its output files with mode 0600, so each run starts with
    // empty files.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argument_pointers.data(),
                                     environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input_pipe[0]);
    // The read end is already closed in the parent. On failure the write end is closed too,
    // because a constructor that throws never runs the destructor.
    if (failed != 0) {
        ::close(input_pipe[1]);
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(failed));
    }
    input_ = input_pipe[1];
}

child_process::~child_process()
{
    if (input_ >= 0) {
        ::close(input_);
    }
    // The child is killed only when no status has been recorded, and is reaped so no zombie is
    // left.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    // A test game that ended without a normal exit and without a helper watching it leaves the name of its
    // exit-code record behind; the machine running the tests is not left to collect them.
    if (pid_ > 0) {
        ::shm_unlink(("/corvanta_exit_" + std::to_string(pid_)).c_str());
    }
}

void child_process::send_line(const std::string& line)
{
    const std::string text = line + "\n";
    // A short write counts as a failure as well.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the child");
    }
}

bool child_process::running()
{
    if (status_) {
        return false;
    }
    int status = 0;
    // WNOHANG returns 0 while the child runs, and -1 on error; both are reported as still running.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_) {
        return true;
    }
    // A normal exit gives its exit code. A signal gives 128 plus its number, so SIGKILL (9) gives
    // 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

} // namespace corvanta::helper_testing
