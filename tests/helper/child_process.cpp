/*
 * wait polls running until the child has ended and returns the status that running recorded, or
 * nothing if time runs out. wait_for_output rereads the whole output file on every poll.
 */
#include "child_process.h"

namespace corvanta::helper_testing {

std::optional<int> child_process::wait(std::chrono::milliseconds timeout)
{
    eventually([this] { return !running(); }, timeout);
    return status_;
}

bool child_process::wait_for_output(const std::string& text, std::chrono::milliseconds timeout)
{
    return eventually([&] { return standard_output().find(text) != std::string::npos; }, timeout);
}

std::string child_process::standard_output() const
{
    return read_file(output_path_);
}

std::string child_process::standard_error() const
{
    return read_file(error_path_);
}

} // namespace corvanta::helper_testing
