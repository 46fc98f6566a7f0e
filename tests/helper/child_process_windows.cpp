/*
 * Starts a program as a child process on Windows and gives the test its process handle, its pid
 * and a pipe to its standard input, while its standard output and error go to "<tag>.out" and
 * "<tag>.err" files in the output folder. The constructor quotes the arguments into one command
 * line and merges the requested variables into the inherited environment. It makes the child's
 * handles inheritable and closes the parent's copies once the child has started. running() polls
 * without blocking and caches the exit code in status_. The destructor reads status_ to decide
 * whether the child must still be killed.
 */
#include "child_process.h"

#include "core/utilities.h"

#include <stdexcept>
#include <windows.h>

namespace corvanta::helper_testing {
namespace {

// One argument as the C runtime splits a command line again: quotes around it, a quote escaped, and the
// backslashes before a quote (or before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument)
{
    // Example: `say "hi"` becomes `"say \"hi\""`, and `C:\x\` becomes `"C:\x\\"`, so that its last
    // backslash does not escape the closing quote.
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known: n of them before a quote
        // become 2n+1, which reads back as n backslashes and a literal quote; before any other
        // character they stay n.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

// The parent's environment with `changes` applied, as CreateProcessW takes it: NUL-separated, NUL-ended.
std::wstring environment_block(const std::map<std::string, std::string>& changes)
{
    // Keys are converted to wide text first so they compare directly with the wide entries of the
    // inherited block.
    std::map<std::wstring, std::wstring> names;
    for (const auto& [name, value] : changes) {
        names[utf8_to_wide(name)] = utf8_to_wide(value);
    }
    std::wstring block;
    wchar_t* inherited = ::GetEnvironmentStringsW();
    // The block is a run of NUL-ended strings that ends with an empty one, so the walk stops at
    // the first empty entry.
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Entries such as "=C:=C:\games" name no variable a test changes.
        if (names.count(text.substr(0, text.find(L'=', 1))) == 0) {
            block += text + L'\0';
        }
    }
    ::FreeEnvironmentStringsW(inherited);
    for (const auto& [name, value] : names) {
        // An empty value removes the variable: it was dropped from the inherited entries above and
        // is not added back.
        if (!value.empty()) {
            block += name + L'=' + value + L'\0';
        }
    }
    // The extra NUL after the last entry's own NUL ends the block.
    return block + L'\0';
}

// The handle is inheritable so the child can write through it. The sharing flags let the test open
// and read the file while the child still holds it. CREATE_ALWAYS empties any file left by an
// earlier run with the same tag.
HANDLE output_file(const std::filesystem::path& path)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create " + path.string());
    }
    return file;
}

} // namespace

child_process::child_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             const std::filesystem::path& output_folder, const std::string& tag,
                             const std::filesystem::path& working_folder)
    : output_path_(std::filesystem::absolute(output_folder / (tag + ".out"))),
      error_path_(std::filesystem::absolute(output_folder / (tag + ".err")))
{
    // The program path is also passed as the application name below; here it becomes the first
    // argument the child sees.
    std::wstring command_line = quoted(program.wstring());
    for (const auto& argument : arguments) {
        command_line += L' ' + quoted(utf8_to_wide(argument));
    }
    std::wstring variables = environment_block(environment);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    if (!::CreatePipe(&input_read, &input_write, &inheritable, 0)) {
        throw std::runtime_error("pipe failed");
    }
    ::SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    HANDLE output = output_file(output_path_);
    HANDLE errors = output_file(error_path_);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION created{};
    // Inheriting handles is needed for the three standard handles to reach the child. The
    // environment flag matches the wide block. An empty working folder passes null, so the child
    // starts in the parent's current folder. CreateProcessW may write into the command line
    // buffer, so it gets the string's own storage.
    const BOOL started = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, variables.data(),
                                          working_folder.empty() ? nullptr : working_folder.c_str(), &startup,
                                          &created);
    // The error code is read before the CloseHandle calls below, which could replace it.
    const DWORD failure = ::GetLastError();
    ::CloseHandle(input_read);
    ::CloseHandle(output);
    ::CloseHandle(errors);
    if (!started) {
        ::CloseHandle(input_write);
        throw std::runtime_error("cannot start " + program.string() + ": error " + std::to_string(failure));
    }
    ::CloseHandle(created.hThread);
    process_ = created.hProcess;
    pid_ = static_cast<pid_t>(created.dwProcessId);
    // input_ is now the parent's only handle to the pipe. send_line writes through it and the
    // destructor closes it.
    input_ = input_write;
}

child_process::~child_process()
{
    // Standard input is closed first so that a child still reading it gets end of file.
    if (input_ != nullptr) {
        ::CloseHandle(input_);
    }
    // If running() has not recorded an exit code, the child may still be alive. It is ended with
    // code 1 and waited for before its handle is closed.
    if (!status_ && process_ != nullptr) {
        ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, INFINITE);
    }
    if (process_ != nullptr) {
        ::CloseHandle(process_);
    }
}

void child_process::send_line(const std::string& line)
{
    // A newline is appended. A write that takes fewer bytes than asked counts as a failure, as a
    // failed call does.
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!::WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        throw std::runtime_error("cannot write to the child");
    }
}

bool child_process::running()
{
    if (status_) {
        return false;
    }
    // A zero timeout only polls. Any result other than signalled, WAIT_FAILED included, is
    // reported as still running.
    if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        return true;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    // After the first exit is seen, the code stays in status_ and later calls return false without
    // asking the system again.
    status_ = static_cast<int>(code);
    return false;
}

} // namespace corvanta::helper_testing
