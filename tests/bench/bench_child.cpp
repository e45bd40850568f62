/*
 * Runs a second copy of this executable with the given arguments and collects its standard output
 * through an anonymous pipe, and reads this process's memory counters through PSAPI. The child
 * writes standard output into the pipe and shares the parent's standard error and input.
 */
#include "tests/bench/bench_child.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

std::string bench_run_self(const std::wstring& arguments)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted so that spaces in it do not split the command line.
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    std::string output;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return output;
    // Only the write end stays inheritable, so the child gets just that end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process);
    // The parent's write handle must close before reading, or ReadFile never sees end of file.
    CloseHandle(write_end);
    if (started) {
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        // Waiting only after the pipe is drained keeps the child from blocking on a full pipe.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    return output;
}

BenchMemory bench_memory_now(void)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    // The result is not checked; on failure the zeroed counters are returned.
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return BenchMemory{counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PagefileUsage,
                       counters.PeakPagefileUsage};
}
