// Diagnostics with real processes under Wine: the crash and clean self-tests,
// a viewer with diagnostics switched on in the registry, a killed viewer, and
// the monitor mode started by hand. Each run uses a copy of Velisk.exe in a
// folder of its own, so "CrashReports" lands there; a job object keeps track
// of the monitor child and takes every process down if a test fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/settings_catalog.h"
#include "diag/diag.h"
#include "diag/diag_win.h"
#include "tests/support/gui_driver.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"

namespace {

// The start timeout bounds the wait for the viewer window; the end timeout bounds the wait for
// every process of a run to exit.
const DWORD kStartTimeout = 30000;
const DWORD kEndTimeout = 30000;

// A started copy of Velisk.exe and the processes started inside its job.
// Wine itself may start helpers there (explorer.exe as the desktop process
// when none runs yet); only further copies of our executable count as ours.
struct JobRun {
    // Every process the started one creates joins this job too, which is how job_pump learns of
    // the monitor.
    HANDLE job = nullptr;
    // Completion port that receives the job's messages, including one for each new process.
    HANDLE port = nullptr;
    PROCESS_INFORMATION main = {};
    // Path of the copy; another process counts as ours only when its image path equals this,
    // ignoring case.
    std::wstring exe;
    std::vector<HANDLE> others;  // every other process of the job, opened as it started

    // Kills the main process and every other process running our executable, leaves other job
    // members such as Wine helpers running, then closes all handles.
    ~JobRun()
    {
        if (main.hProcess) {
            TerminateProcess(main.hProcess, 1);
            CloseHandle(main.hProcess);
        }
        for (HANDLE other : others) {
            if (is_ours(other))
                TerminateProcess(other, 1);
            CloseHandle(other);
        }
        if (port)
            CloseHandle(port);
        if (job)
            CloseHandle(job);
    }

    // Named only once the process has its image mapped: ask late.
    static std::wstring image_of(HANDLE process)
    {
        // On failure, including a process whose image is not mapped yet, the name is empty and so
        // never matches.
        wchar_t name[MAX_PATH] = L"";
        DWORD length = MAX_PATH;
        return QueryFullProcessImageNameW(process, 0, name, &length) ? std::wstring(name, length) : std::wstring();
    }
    bool is_ours(HANDLE process) const { return lstrcmpiW(image_of(process).c_str(), exe.c_str()) == 0; }

    // Recomputed on each call, since names are only known late; tests index into the result.
    std::vector<HANDLE> children() const
    {
        std::vector<HANDLE> ours;
        for (HANDLE other : others)
            if (is_ours(other))
                ours.push_back(other);
        return ours;
    }
    // True when any other process of the job has an image path containing winedbg.
    bool ran_a_debugger() const
    {
        for (HANDLE other : others)
            if (image_of(other).find(L"winedbg") != std::wstring::npos)
                return true;
        return false;
    }
};

// Starts the executable suspended, puts it in the job and only then resumes it, so every process
// it creates falls inside the job and is announced on the port. Returns false if any step fails;
// whatever was already opened is released by JobRun's destructor.
bool job_start(const std::wstring& exe, const std::wstring& args, JobRun* run)
{
    run->job = CreateJobObjectW(nullptr, nullptr);
    run->port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!run->job || !run->port)
        return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {run->job, run->port};
    if (!SetInformationJobObject(run->job, JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association))
        return false;
    // The executable is quoted so a path with spaces stays one argument. CreateProcessW needs a
    // writable command buffer, hence &command[0].
    std::wstring command = L"\"" + exe + L"\"";
    if (!args.empty())
        command += L" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    run->exe = exe;
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &run->main))
        return false;
    const bool assigned = AssignProcessToJobObject(run->job, run->main.hProcess) != 0;
    ResumeThread(run->main.hThread);
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(run->main.hThread);
    run->main.hThread = nullptr;
    return assigned;
}

// Handles the job's pending messages, waiting up to `wait_ms` for the first:
// opens each new process at once, so its exit code can be read later.
void job_pump(JobRun* run, DWORD wait_ms)
{
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* data = nullptr;
    while (GetQueuedCompletionStatus(run->port, &message, &key, &data, wait_ms)) {
        // Only the first wait may block; later messages are taken only if already queued.
        wait_ms = 0;
        // For new-process messages the process id arrives in the OVERLAPPED pointer slot.
        const DWORD pid = static_cast<DWORD>(reinterpret_cast<uintptr_t>(data));
        if (message != JOB_OBJECT_MSG_NEW_PROCESS || pid == run->main.dwProcessId)
            continue;
        // Opened at once, while the child still exists, with just the rights to wait on it, read
        // its name and end it; if opening fails the process is not tracked.
        HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
        if (child)
            run->others.push_back(child);
    }
}

// Waits until the started process and every copy it started have ended.
bool job_wait_all(JobRun* run, DWORD timeout_ms)
{
    // GetTickCount wraps at 2^32 ms; casting the unsigned difference to LONG keeps the remainder
    // right across a wrap. Example: until 100 just after a wrap and now 4294967200 gives 196 ms
    // left.
    const DWORD until = GetTickCount() + timeout_ms;
    auto left = [until] {
        const LONG rest = static_cast<LONG>(until - GetTickCount());
        return rest > 0 ? static_cast<DWORD>(rest) : 0;
    };
    // Pumps in slices of at most 100 ms while the main process runs, so children are opened while
    // they are still alive.
    while (WaitForSingleObject(run->main.hProcess, 0) == WAIT_TIMEOUT && left())
        job_pump(run, left() < 100 ? left() : 100);
    job_pump(run, 0);  // a child started before the parent ended is announced by now
    bool ended = WaitForSingleObject(run->main.hProcess, 0) == WAIT_OBJECT_0;
    // The wait comes before && so every child is waited on even after one has failed; each gets
    // whatever time is left.
    for (HANDLE child : run->children())
        ended = WaitForSingleObject(child, left()) == WAIT_OBJECT_0 && ended;
    return ended;
}

DWORD exit_code_of(HANDLE process)
{
    // Stays 0xFFFFFFFF if GetExitCodeProcess fails; a process still running reads as STILL_ACTIVE.
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process, &code);
    return code;
}

std::vector<std::wstring> files_in(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The pattern is appended directly, so folder must end in a backslash. A missing folder or no
    // match gives an empty list.
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Directories are skipped, the . and .. entries among them.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of Velisk.exe in a folder of its own.
struct ExeCopy {
    std::wstring folder;
    std::wstring exe;
    std::wstring reports;
    // Reports are looked for in CrashReports next to the copied executable.
    explicit ExeCopy(const wchar_t* name)
        : folder(test_temp_dir(name)), exe(folder + L"Velisk.exe"), reports(folder + L"CrashReports\\")
    {
    }
    // Removing the folder tree also deletes the copy and any reports.
    ~ExeCopy() { test_remove_tree(folder); }
    // Copies the built executable, overwriting an earlier copy.
    bool ready() const { return CopyFileW(test_velisk_exe().c_str(), exe.c_str(), FALSE) != 0; }
};

TEST(DiagProcess, CrashSelftestLeavesAReportNamingTheException)
{
    ExeCopy copy(L"diag-crash");
    ASSERT_TRUE(copy.ready());
    JobRun run;
    ASSERT_TRUE(job_start(copy.exe, L"--vl-crash-selftest", &run));
    ASSERT_TRUE(job_wait_all(&run, kEndTimeout));
    // The main process's exit code equals the exception code the report names below.
    EXPECT_EQ(exit_code_of(run.main.hProcess), 0xE0564C01u);
    // Exactly one further copy of the executable ran during the crash.
    ASSERT_EQ(run.children().size(), 1u) << "the monitor";
    EXPECT_EQ(exit_code_of(run.children()[0]), 0u);
    EXPECT_FALSE(run.ran_a_debugger()) << "the filter handled the crash";

    const std::vector<std::wstring> reports = files_in(copy.reports, L"Velisk_*.txt");
    ASSERT_EQ(reports.size(), 1u);
    // Report names end in _PID and the crashed process's id.
    const std::wstring expected_suffix = L"_PID" + std::to_wstring(run.main.dwProcessId) + L".txt";
    EXPECT_EQ(reports[0].substr(reports[0].size() - expected_suffix.size()), expected_suffix);
    const std::string report = test_read_file(copy.reports + reports[0]);
    // rfind from position 0 returns 0 only when the report starts with this text, which begins
    // with a UTF-8 byte order mark.
    EXPECT_EQ(report.rfind("\xEF\xBB\xBFVelisk 0.2 Build 16 + XCF groups + Crash3\r\nDiagnostic session started.", 0),
              0u);
    EXPECT_TRUE(contains(report, "PID=" + std::to_string(run.main.dwProcessId) + "; clean-exit retention=0\r\n"));
    EXPECT_TRUE(contains(report, " startup | \r\n"));
    EXPECT_TRUE(contains(report, "\r\n=== CRASH / ABNORMAL EXIT REPORT ===\r\n"));
    EXPECT_TRUE(contains(report, "Unhandled exception: 0xe0564c01; thread="));
    EXPECT_TRUE(contains(report, "; flags=0x1\r\n"));
    EXPECT_TRUE(contains(report, "\r\nRIP="));
    EXPECT_TRUE(contains(report, " intentional-crash-selftest | SELFTEST - no real video file\r\n"));
    EXPECT_TRUE(contains(report, "Last media path observation: tick="));
    EXPECT_TRUE(contains(report, "\r\nLoaded modules: "));
    EXPECT_TRUE(contains(report, "\\Velisk.exe\r\n"));
    EXPECT_FALSE(contains(report, "Clean process exit"));

    // Wine's minidump writer is partial: either a dump with its signature
    // stands beside the report, or the report says why there is none.
    const std::vector<std::wstring> dumps = files_in(copy.reports, L"*.dmp");
    if (contains(report, "\r\nMinidump: written; Win32 error=0\r\n")) {
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(test_read_file(copy.reports + dumps[0]).substr(0, 4), "MDMP");
        // The dump shares the report's name, with .dmp in place of .txt.
        std::wstring dump_name = reports[0].substr(0, reports[0].size() - 4) + L".dmp";
        EXPECT_EQ(dumps[0], dump_name);
    } else {
        EXPECT_TRUE(contains(report, "\r\nMinidump: FAILED; Win32 error=") ||
                    contains(report, "\r\nMinidump unavailable; Win32 error="))
            << report;
        EXPECT_TRUE(dumps.empty());
    }
}

TEST(DiagProcess, CleanSelftestDeletesItsLog)
{
    ExeCopy copy(L"diag-clean");
    ASSERT_TRUE(copy.ready());
    JobRun run;
    ASSERT_TRUE(job_start(copy.exe, L"--vl-crash-clean-selftest", &run));
    ASSERT_TRUE(job_wait_all(&run, kEndTimeout));
    EXPECT_EQ(exit_code_of(run.main.hProcess), 0u);
    ASSERT_EQ(run.children().size(), 1u);
    EXPECT_EQ(exit_code_of(run.children()[0]), 0u);
    // The reports folder exists as a directory but is empty after the run.
    EXPECT_EQ(GetFileAttributesW(copy.reports.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY))
        << "the monitor made its log there";
    EXPECT_TRUE(files_in(copy.reports, L"*").empty()) << "a self-test never keeps its log";
}

// Starts the viewer copy with diagnostics on, waits for its window and its
// monitor child.
HWND start_viewer_with_monitor(const ExeCopy& copy, JobRun* run)
{
    // With no arguments the viewer starts normally; each caller's SettingsOverride has switched
    // diagnostics on.
    if (!job_start(copy.exe, L"", run))
        return nullptr;
    GuiProcess gui = {run->main.hProcess, run->main.dwProcessId};
    HWND window = gui_wait_window(gui, L"VELISK_WINDOW_V01", nullptr, kStartTimeout);
    // A short pump so the monitor's start message is read and children() can see it.
    job_pump(run, 100);
    return window;
}

TEST(DiagProcess, ViewerWithDiagnosticsLogsUntilItsCleanExit)
{
    SettingsOverride settings;
    settings.set(L"DiagnosticsEnabled", 1);
    settings.set(L"DiagnosticsKeepLogs", 1);
    ExeCopy copy(L"diag-viewer");
    ASSERT_TRUE(copy.ready());
    JobRun run;
    HWND window = start_viewer_with_monitor(copy, &run);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(run.children().size(), 1u) << "the monitor child runs beside the viewer";
    // The monitor is still running while the viewer window is up.
    EXPECT_EQ(WaitForSingleObject(run.children()[0], 0), DWORD(WAIT_TIMEOUT));

    // WM_CLOSE asks the viewer to exit normally.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(job_wait_all(&run, kEndTimeout));
    EXPECT_EQ(exit_code_of(run.main.hProcess), 0u);
    EXPECT_EQ(exit_code_of(run.children()[0]), 0u);

    const std::vector<std::wstring> logs = files_in(copy.reports, L"Velisk_*.txt");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = test_read_file(copy.reports + logs[0]);
    EXPECT_TRUE(contains(log, "; clean-exit retention=1\r\n"));
    EXPECT_TRUE(contains(log, " startup | \r\n"));
    EXPECT_TRUE(contains(log, " clean-shutdown | \r\n"));
    const std::string end = "Clean process exit: 0\r\n";
    ASSERT_GE(log.size(), end.size());
    // The clean-exit line is the very last line of the log.
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
    EXPECT_FALSE(contains(log, "CRASH / ABNORMAL EXIT REPORT"));
    EXPECT_TRUE(files_in(copy.reports, L"*.dmp").empty());
}

TEST(DiagProcess, CleanExitWithoutKeepLogsLeavesNoLog)
{
    SettingsOverride settings;
    settings.set(L"DiagnosticsEnabled", 1);
    settings.set(L"DiagnosticsKeepLogs", 0);
    ExeCopy copy(L"diag-nokeep");
    ASSERT_TRUE(copy.ready());
    JobRun run;
    HWND window = start_viewer_with_monitor(copy, &run);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(run.children().size(), 1u);
    // The log is present during the run and gone, with everything else in the folder, once the
    // viewer exits cleanly.
    EXPECT_EQ(files_in(copy.reports, L"Velisk_*.txt").size(), 1u) << "the log exists while the viewer runs";
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(job_wait_all(&run, kEndTimeout));
    EXPECT_EQ(exit_code_of(run.children()[0]), 0u);
    EXPECT_TRUE(files_in(copy.reports, L"*").empty());
}

TEST(DiagProcess, KilledViewerGetsAnAbnormalExitReport)
{
    SettingsOverride settings;
    settings.set(L"DiagnosticsEnabled", 1);
    settings.set(L"DiagnosticsKeepLogs", 0);
    ExeCopy copy(L"diag-killed");
    ASSERT_TRUE(copy.ready());
    JobRun run;
    HWND window = start_viewer_with_monitor(copy, &run);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(run.children().size(), 1u);
    // Ended from outside with exit code 7, which the report must show as 0x00000007.
    ASSERT_TRUE(TerminateProcess(run.main.hProcess, 7));
    ASSERT_TRUE(job_wait_all(&run, kEndTimeout));
    EXPECT_EQ(exit_code_of(run.children()[0]), 0u);

    const std::vector<std::wstring> reports = files_in(copy.reports, L"Velisk_*.txt");
    ASSERT_EQ(reports.size(), 1u) << "a report stays whatever DiagnosticsKeepLogs says";
    const std::string report = test_read_file(copy.reports + reports[0]);
    EXPECT_TRUE(contains(report, "Process ended without clean shutdown; exit code=0x00000007.\r\n"));
    EXPECT_TRUE(contains(report, "No dump: process is no longer available or no exception was captured.\r\n"));
    EXPECT_FALSE(contains(report, "Unhandled exception"));
    EXPECT_TRUE(files_in(copy.reports, L"*.dmp").empty());
}

TEST(DiagProcess, MonitorStartedByHandChecksItsArguments)
{
    ExeCopy copy(L"diag-monitor-args");
    ASSERT_TRUE(copy.ready());
    // Exit code 90 is for a wrong argument count, a zero first value or an unreadable value; 91 is
    // for four readable values that name nothing in the new process.
    struct Case {
        const wchar_t* args;
        DWORD code;
    } cases[] = {
        {L"--vl-crash-monitor 1 2 3", 90},
        {L"--vl-crash-monitor 1 2 3 4 5", 90},
        {L"--vl-crash-monitor 0 2 3 4", 90},
        {L"--vl-crash-monitor 1 2 3 zz", 90},
        {L"--vl-crash-monitor abc0 abc4 abc8 abcc", 91},  // no such mapping in the new process
    };
    for (const Case& c : cases) {
        JobRun run;
        ASSERT_TRUE(job_start(copy.exe, c.args, &run));
        ASSERT_TRUE(job_wait_all(&run, kEndTimeout)) << c.args;
        EXPECT_EQ(exit_code_of(run.main.hProcess), c.code) << c.args;
        // A monitor started by hand starts no copy of its own.
        EXPECT_TRUE(run.children().empty()) << c.args;
    }
    EXPECT_EQ(GetFileAttributesW(copy.reports.c_str()), INVALID_FILE_ATTRIBUTES) << "no file was touched";
}

TEST(DiagFolders, OnlyExistingPlainFoldersAreUsable)
{
    const std::wstring folder = test_temp_dir(L"diag-folders");
    const std::wstring file = folder + L"file.txt";
    // A plain file and a subfolder give the paths checked below.
    HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    CreateDirectoryW((folder + L"sub").c_str(), nullptr);

    // Only the folder itself and its subfolder are usable. A path through .., a missing folder, a
    // file, a bare relative name and the empty string are all refused.
    struct Case {
        std::wstring path;
        int usable;
    } cases[] = {
        {folder, 1},
        {folder + L"sub", 1},
        {folder + L"sub\\..\\sub", 0},
        {folder + L"missing", 0},
        {file, 0},
        {L"sub", 0},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diag_folder_is_usable(c.path.c_str()), c.usable) << std::string(c.path.begin(), c.path.end());

    // This test program runs without diagnostics: no log folder to offer.
    wchar_t out[MAX_PATH] = L"x";
    // Without diagnostics the log folder query returns 0 and leaves an empty string.
    EXPECT_EQ(diag_log_folder(out, MAX_PATH), 0);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(diag_is_active(), 0);
    // diag_log_action must leave the thread's last error as it found it.
    SetLastError(1234);
    diag_log_action("ignored", L"detail", 1);
    EXPECT_EQ(GetLastError(), 1234u);
    test_remove_tree(folder);
}

}  // namespace
