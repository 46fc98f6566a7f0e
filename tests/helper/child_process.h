// A real child process for the helper's tests: its output goes to files, its standard input is a pipe.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace corvanta::helper_testing {

class child_process {
public:
    // Starts `program` with `arguments`; `environment` entries replace or add variables, an empty value
    // removes one. Output is written to `output_folder`/<tag>.out and .err. The child starts in
    // `working_folder`, or in the test's own when that is empty.
    child_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::filesystem::path& output_folder,
                  const std::string& tag, const std::filesystem::path& working_folder = {});
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }

    // Writes a line to the child's standard input.
    void send_line(const std::string& line);
    // Waits for the child's end; its exit status (exit code, or on Linux 128 + signal), or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    // Waits until the child's standard output holds `text`.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);

    std::string standard_output() const;
    std::string standard_error() const;

private:
    pid_t pid_ = -1;
#if defined(_WIN32)
    void* process_ = nullptr;
    void* input_ = nullptr;
#else
    int input_ = -1;
#endif
    std::optional<int> status_;
    std::filesystem::path output_path_;
    std::filesystem::path error_path_;
};

// The whole file, or "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `condition` every few milliseconds until it holds or the time is up.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace corvanta::helper_testing
