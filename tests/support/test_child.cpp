/*
 * Runs one named test of this same executable in a child process and owns its handles:
 * test_child_start fills the PROCESS_INFORMATION, wait_exit or kill ends the child, and the
 * destructor kills whatever still runs. test_reported_numbers parses the numbers a child appends
 * to a report file, one per line.
 */
#include "tests/support/test_child.h"

#include "tests/support/test_paths.h"

TestChild::~TestChild()
{
    if (!process.hProcess)
        return;
    kill();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void TestChild::kill()
{
    // Exit code 9 marks a forced end; waiting up to 30 s lets the process finish terminating
    // before its handles are closed.
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 30000);
}

DWORD TestChild::wait_exit(DWORD ms)
{
    DWORD code = 999;
    if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    return code;
}

bool test_child_start(TestChild* child, const wchar_t* test,
                      std::initializer_list<std::pair<const wchar_t*, std::wstring>> env)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    // The variables are set in this process's environment, which the child inherits because
    // CreateProcessW gets a null environment. They are removed afterwards rather than restored, so
    // a same-named variable set earlier is gone too.
    for (const auto& [name, value] : env)
        SetEnvironmentVariableW(name, value.c_str());
    std::wstring command = L"\"" + std::wstring(path, length) + L"\" --gtest_filter=" + test;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    const bool started = CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                        &child->process) != 0;
    for (const auto& entry : env)
        SetEnvironmentVariableW(entry.first, nullptr);
    return started;
}

std::vector<uint32_t> test_reported_numbers(const std::wstring& path)
{
    std::vector<uint32_t> numbers;
    const std::string text = test_read_file(path);
    size_t start = 0;
    // Text after the last newline is skipped; a whole line that is not a number makes std::stoul
    // throw.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        numbers.push_back(static_cast<uint32_t>(std::stoul(text.substr(start, end - start))));
    return numbers;
}
