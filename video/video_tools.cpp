/*
 * Decides whether a configured FFmpeg program may be used, and runs such programs with a time
 * limit. A path from the settings store must pass a file check (absolute, a PE program) and a
 * "-version" run. The outcome is cached per kind in a three-entry table under one lock, keyed on
 * path, size and last-write time, until video_tool_cache_clear. Every run goes through
 * video_run_process_capture, which starts the child suspended inside a kill-on-close job, feeds it
 * NUL as input and collects its combined output from a pipe by polling.
 */
#include "video/video_tools.h"

#include <cstdlib>
#include <cwchar>

#include "core/process_start.h"
#include "core/settings.h"
#include "diag/diag.h"
#include "thumbs/thumbs_pool.h"

namespace {

// One cached check: the path, size and write time it was made for, and result 1 (passed) or 0.
// While valid is 0 the entry is ignored, whatever else it holds.
struct ToolCheckEntry {
    wchar_t path[kVideoToolPathUnits];
    DWORD size_high, size_low;
    FILETIME last_write;
    int32_t valid;
    int32_t result;
};

struct ToolCheckCache {
    // Indexed by kind; video_tool_verified_file accepts kinds 0 to 2.
    ToolCheckEntry entries[3];
};

ToolCheckCache g_tool_cache;
// Guards every read and write of g_tool_cache.
SRWLOCK g_tool_lock = SRWLOCK_INIT;

constexpr DWORD kKillOnJobClose = 0x2000;

// True only when all `count` bytes arrive, so a file shorter than the header fails here.
bool read_exact(HANDLE file, void* buffer, DWORD count)
{
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

}  // namespace

bool video_file_is_pe_exe(const wchar_t* path)
{
    if (!video_path_is_absolute(path))
        return false;
    // Sharing allows other readers and deletion, but no writer, while the headers are read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint8_t dos[64], nt[28];
    uint32_t offset = 0;
    LARGE_INTEGER at = {};
    // The DOS header yields the offset of the NT header, which is then read at that offset and
    // tested; a failed step leaves ok false and skips the rest.
    bool ok = read_exact(file, dos, sizeof dos) && video_pe_dos_header(dos, sizeof dos, &offset);
    if (ok) {
        at.QuadPart = offset;
        ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && read_exact(file, nt, sizeof nt) &&
             video_pe_nt_header(nt, sizeof nt);
    }
    CloseHandle(file);
    return ok;
}

bool video_tools_enabled(void) { return settings_read_dword(L"VideoExternalTools", 0) == 1; }

void video_tool_path_read(int kind, wchar_t* out)
{
    out[0] = 0;
    if (kind != VIDEO_TOOL_FFMPEG && kind != VIDEO_TOOL_FFPLAY)
        return;
    // Read into a heap buffer of the store's full size because the reader may fill that much,
    // which is too large for the stack.
    wchar_t* text = static_cast<wchar_t*>(malloc(SETTINGS_STRING_UNITS * sizeof(wchar_t)));
    if (!text)
        return;
    // The store's reader takes up to 32767 units; a configured path is at
    // most 8192 bytes and is cut to 4095 characters.
    if (settings_read_string(kind == VIDEO_TOOL_FFMPEG ? L"VideoFFmpeg" : L"VideoFFplay", text) &&
        wcslen(text) < 4096) {
        // Reached only for texts under 4096 units, so the copy never cuts anything; a longer
        // setting leaves `out` empty.
        wcsncpy(out, text, kVideoToolPathUnits - 1);
        out[kVideoToolPathUnits - 1] = 0;
    }
    free(text);
}

bool video_tool_check_version(const wchar_t* path, int kind)
{
    // The program is never run unless both checks pass.
    if (!video_path_is_safe_argument(path, true) || !video_file_is_pe_exe(path))
        return false;
    char* output = nullptr;
    uint32_t length = 0;
    bool ok = video_run_tool(path, L"-version", &output, &length, 3000) &&
              video_tool_version_ok(output, length, kind);
    // free(nullptr) is harmless when the run produced no output.
    free(output);
    return ok;
}

bool video_tool_verified_file(int kind, const wchar_t* path)
{
    // The length bound makes the later wcscpy fit the 4096-unit entry path.
    if (kind < 0 || kind > 2 || !path || !path[0] || wcslen(path) >= kVideoToolPathUnits)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    bool result = false;
    AcquireSRWLockExclusive(&g_tool_lock);
    ToolCheckEntry* e = &g_tool_cache.entries[kind];
    // A hit needs the same path and an unchanged size and write time, so replacing the file forces
    // a new check.
    if (e->valid && wcscmp(e->path, path) == 0 && e->size_high == data.nFileSizeHigh &&
        e->size_low == data.nFileSizeLow && CompareFileTime(&e->last_write, &data.ftLastWriteTime) == 0) {
        result = e->result == 1;
    } else {
        // The entry is rewritten before the run, and valid is set only after the result is stored.
        wcscpy(e->path, path);
        e->size_high = data.nFileSizeHigh;
        e->size_low = data.nFileSizeLow;
        e->last_write = data.ftLastWriteTime;
        // Checked under the lock: concurrent callers wait for this one run
        // instead of starting their own.
        result = video_tool_check_version(path, kind);
        e->result = result ? 1 : 0;
        e->valid = 1;
    }
    ReleaseSRWLockExclusive(&g_tool_lock);
    return result;
}

bool video_tool_verified_path(int kind, wchar_t* out)
{
    out[0] = 0;
    if (!video_tools_enabled())
        return false;
    video_tool_path_read(kind, out);
    // On every false return `out` is left empty, so callers never see an unverified path.
    if (!out[0] || !video_tool_verified_file(kind, out)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool video_ffplay_available(void)
{
    // A heap buffer of 4096 units instead of 8 KB of stack.
    wchar_t* path = static_cast<wchar_t*>(malloc(kVideoToolPathUnits * sizeof(wchar_t)));
    if (!path)
        return false;
    const bool ok = video_tool_verified_path(VIDEO_TOOL_FFPLAY, path);
    free(path);
    return ok;
}

void video_tool_cache_clear(void)
{
    AcquireSRWLockExclusive(&g_tool_lock);
    // Only the valid flags change; the next check for each kind runs the program again.
    for (ToolCheckEntry& e : g_tool_cache.entries)
        e.valid = 0;
    ReleaseSRWLockExclusive(&g_tool_lock);
}

bool video_run_tool(const wchar_t* program, const wchar_t* arguments, char** out, uint32_t* length,
                    uint32_t limit_ms)
{
    *out = nullptr;
    *length = 0;
    // *out and *length are cleared first, so the caller's free(*out) is harmless on every false
    // return, including the cancelled case below.
    diag_log_action("video-external-process-start", program, limit_ms);
    if (thumbs_worker_cancelled())
        return false;
    return video_run_process_capture(program, arguments, out, length, limit_ms);
}

bool video_run_process_capture(const wchar_t* program, const wchar_t* arguments, char** out, uint32_t* length,
                               uint32_t limit_ms)
{
    *out = nullptr;
    *length = 0;
    // arguments must not be null; the program passes the same argument test as in the version
    // check.
    if (!video_path_is_safe_argument(program, true) || !arguments)
        return false;
    // The one start tick bounds the whole run, startup included.
    const DWORD start = GetTickCount();
    HANDLE read_end = nullptr, write_end = nullptr, nul = INVALID_HANDLE_VALUE, job = nullptr;
    PROCESS_INFORMATION pi = {};
    wchar_t* command = nullptr;
    char* buffer = nullptr;
    uint32_t collected = 0;
    bool ok = false, ended = false;
    DWORD code = 1;

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    do {
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
            read_end = write_end = nullptr;
            break;
        }
        // The parent's read end is made non-inheritable, so the child receives only the write end.
        if (!SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0))
            break;
        nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
        if (nul == INVALID_HANDLE_VALUE)
            break;
        job = CreateJobObjectW(nullptr, nullptr);
        if (!job)
            break;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        // The flag named for kill-on-close: closing `job` ends the tool and anything it started.
        limits.BasicLimitInformation.LimitFlags = kKillOnJobClose;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            break;
        command = static_cast<wchar_t*>(malloc(kVideoCmdlineCapacity * sizeof(wchar_t)));
        if (!command)
            break;
        command[0] = 0;
        if (!video_cmdline_append_quoted(command, kVideoCmdlineCapacity, program))
            break;
        const size_t used = wcslen(command), extra = wcslen(arguments);
        // Room for the quoted program, a space, the arguments and the terminator: with 30 units
        // used and 12 of arguments, 44 units are needed.
        if (used + 1 + extra + 1 > kVideoCmdlineCapacity)
            break;
        command[used] = L' ';
        wmemcpy(command + used + 1, arguments, extra + 1);

        // Only these two handles reach the child, whatever else this process
        // holds inheritable at the moment (other threads start tools too).
        HANDLE inherited[2] = {write_end, nul};
        STARTUPINFOW si = {};
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nul;
        si.hStdOutput = write_end;
        si.hStdError = write_end;
        // Created suspended so it is placed in the job before it runs.
        if (!process_start_with_handles(program, command, inherited, 2, CREATE_NO_WINDOW | CREATE_SUSPENDED, &si, &pi))
            break;
        // The parent's copy of the write end is closed at once, leaving the child with the only
        // one.
        CloseHandle(write_end);
        write_end = nullptr;
        if (!AssignProcessToJobObject(job, pi.hProcess) || ResumeThread(pi.hThread) == static_cast<DWORD>(-1))
            break;
        buffer = static_cast<char*>(malloc(kVideoToolOutputLimit + 1));
        if (!buffer)
            break;
        // Polls with PeekNamedPipe and reads only what is available, so ReadFile never blocks past
        // the time limit.
        for (;;) {
            if (thumbs_worker_cancelled())
                break;
            // Unsigned tick subtraction stays correct across the tick counter's wraparound.
            if (GetTickCount() - start >= limit_ms) {
                diag_log_action("video-external-process-timeout", program, WAIT_TIMEOUT);
                break;
            }
            DWORD available = 0;
            if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
                available = 0;
            if (available > 0) {
                // Output over kVideoToolOutputLimit fails the whole run: with 299990 bytes
                // collected, 20 more available exceed the 10 left.
                if (available > kVideoToolOutputLimit - collected)
                    break;
                DWORD got = 0;
                if (!ReadFile(read_end, buffer + collected, available, &got, nullptr) || got == 0)
                    break;
                collected += got;
                continue;
            }
            // With no output pending, it waits 10 ms for the process to end and then polls again.
            if (WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT)
                continue;
            if (!ended) {
                ended = true;
                if (!GetExitCodeProcess(pi.hProcess, &code))
                    code = 1;
                diag_log_action("video-external-process-exit", program, code);
            }
            // Bytes written just before the exit are drained first.
            if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                if (available > kVideoToolOutputLimit - collected)
                    break;
                DWORD got = 0;
                if (!ReadFile(read_end, buffer + collected, available, &got, nullptr) || got == 0)
                    break;
                collected += got;
                continue;
            }
            // Only exit code 0 succeeds; the buffer has one byte beyond the limit, so the
            // terminator always fits.
            if (code == 0) {
                buffer[collected] = 0;
                ok = true;
            }
            break;
        }
    } while (false);

    // Any loop exit other than a seen process end (timeout, cancel, overflow, read error)
    // terminates the child and waits up to a second for it.
    if (pi.hProcess && !ended && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 1000);
    }
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (job)
        CloseHandle(job);  // kill-on-close ends anything the tool started
    if (write_end)
        CloseHandle(write_end);
    if (read_end)
        CloseHandle(read_end);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    // On success the buffer goes to the caller; otherwise it is freed.
    free(command);
    if (ok) {
        *out = buffer;
        *length = collected;
    } else {
        free(buffer);
    }
    return ok;
}
