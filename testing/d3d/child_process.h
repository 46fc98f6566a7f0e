// A second process driven line by line over its standard input and output.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace corvanta::testing {

class child_process {
public:
    // Starts `arguments[0]` with the rest as its arguments (no shell); throws when it cannot.
    explicit child_process(const std::vector<std::string>& arguments);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Sends one line and returns the one line answered ("" when the child has gone).
    std::string ask(const std::string& line);
    // Closes its input and waits for it; its exit code.
    int finish();

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string pending_;
};

} // namespace corvanta::testing
