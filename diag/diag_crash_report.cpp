// The monitor's crash / abnormal-exit report: module list, the facts the
// report text needs, and the minidump.
#include <windows.h>

#include <dbghelp.h>
#include <tlhelp32.h>

#include <cwchar>

#include "core/system_library.h"
#include "diag/diag_internal.h"
#include "diag/diag_report_text.h"
#include "diag/diag_ring.h"

namespace {

// The watchdog values are the 15 s and exit code 95 that diag_watchdog_thread promises. 243 plus
// the 12 units of "\dbghelp.dll" is 255, below MAX_PATH.
enum : DWORD {
    kWatchdogMs = 15000,
    kWatchdogExitCode = 95,
    kSystemFolderMaxUnits = 243,  // room for "\dbghelp.dll" within MAX_PATH
    kDumpType = 0x1020,           // MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo
};

// dbghelp is optional and never linked: it is loaded by full path (a copy
// beside the program is never picked up) and its functions are looked up.
typedef BOOL(WINAPI* SymInitializeWFn)(HANDLE, PCWSTR, BOOL);
typedef BOOL(WINAPI* SymCleanupFn)(HANDLE);
typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Casts through a plain function-pointer type, so the result of GetProcAddress becomes Fn without
// a direct cast between unrelated function types. A missing export gives a null Fn, which each
// caller tests.
template <typename Fn>
Fn find_function(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// Wine's MiniDumpWriteDump, when no symbol handler exists for the target,
// creates one that invades the process and reads the debug information of
// every module first: over ten seconds, longer than the crashed process
// waits. A handler without invasion, made here, takes that path away; on
// Windows it costs nothing and the dump needs no symbols.
BOOL write_dump_without_symbols(HMODULE dbghelp, MiniDumpWriteDumpFn write_dump, HANDLE process, DWORD process_id,
                                HANDLE dump, MINIDUMP_EXCEPTION_INFORMATION* exception)
{
    const SymInitializeWFn sym_initialize = find_function<SymInitializeWFn>(dbghelp, "SymInitializeW");
    const SymCleanupFn sym_cleanup = find_function<SymCleanupFn>(dbghelp, "SymCleanup");
    // A handler exists only when both exports were found and SymInitializeW succeeded; FALSE as
    // its last argument asks for no invasion. The dump is written either way.
    const BOOL handler = sym_initialize && sym_cleanup && sym_initialize(process, nullptr, FALSE);
    const BOOL written =
        write_dump(process, process_id, dump, static_cast<MINIDUMP_TYPE>(kDumpType), exception, nullptr, nullptr);
    // The dump's error is taken before SymCleanup, which may change the last error, and restored
    // after it. The caller's GetLastError then reports the dump itself.
    const DWORD error = written ? ERROR_SUCCESS : GetLastError();
    if (handler)
        sym_cleanup(process);
    SetLastError(error);
    return written;
}

void collect_exe_facts(const DiagBlock* block, DiagReportFacts* facts)
{
    // When this 64 KiB copy cannot be allocated, the report just lacks program facts, since
    // have_exe_info stays 0 in the zeroed facts.
    wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_PATH_UNITS * sizeof(wchar_t)));
    if (!path)
        return;
    diag_copy_path(block->program_path, diag_u16(path), DIAG_PATH_UNITS);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Only a plain absolute path reaches the file system; relative paths, "\\.\" device paths and
    // paths with "." or ".." components are skipped.
    if (diag_path_is_plain_absolute(diag_u16(path), DIAG_PATH_UNITS) &&
        GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        facts->have_exe_info = 1;
        // The two halves form the 64-bit size: high 1 and low 16 give 4294967312 bytes.
        facts->exe_bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        facts->exe_write_time_high = data.ftLastWriteTime.dwHighDateTime;
        facts->exe_write_time_low = data.ftLastWriteTime.dwLowDateTime;
    }
    HeapFree(GetProcessHeap(), 0, path);
}

void write_minidump(const DiagSink* sink, const DiagLog* log, DiagBlock* block, HANDLE process)
{
    // Each step runs only when the one before produced its handle or pointer, and error keeps the
    // first failure's code for the report line.
    DWORD error = ERROR_SUCCESS;
    HMODULE dbghelp = nullptr;
    MiniDumpWriteDumpFn write_dump = nullptr;
    HANDLE dump = INVALID_HANDLE_VALUE;
    wchar_t* dump_path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_PATH_UNITS * sizeof(wchar_t)));

    wchar_t system[MAX_PATH];
    const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
    // GetSystemDirectoryW gives 0 on failure and the needed size when MAX_PATH is too small.
    // Either case, or any length above 243, ends the attempt before dbghelp is loaded.
    if (system_length == 0 || system_length > kSystemFolderMaxUnits)
        error = system_length ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
    if (error == ERROR_SUCCESS) {
        dbghelp = file_load_system_library(L"dbghelp.dll");
        if (!dbghelp)
            error = GetLastError();
    }
    if (dbghelp) {
        write_dump = find_function<MiniDumpWriteDumpFn>(dbghelp, "MiniDumpWriteDump");
        if (!write_dump)
            error = GetLastError();
    }
    if (write_dump) {
        // The dump path is the report path with its extension replaced by ".dmp". A failed buffer
        // allocation and a name that does not fit are both reported as a too-long name.
        if (!dump_path || !diag_dump_path(diag_u16(log->path), diag_u16(dump_path), DIAG_PATH_UNITS))
            error = ERROR_FILENAME_EXCED_RANGE;
        else
            dump = CreateFileW(dump_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        // CREATE_NEW never overwrites an existing file; its failure code is kept only when no
        // earlier error was recorded.
        if (dump_path && dump == INVALID_HANDLE_VALUE && error == ERROR_SUCCESS)
            error = GetLastError();
    }

    if (dump == INVALID_HANDLE_VALUE) {
        // A zero error becomes ERROR_GEN_FAILURE, so a failure is never reported with code 0.
        diag_write_dump_result(sink, DIAG_DUMP_UNAVAILABLE, error ? error : ERROR_GEN_FAILURE, nullptr);
    } else {
        // The copies in the block live in this process: ClientPointers FALSE.
        EXCEPTION_POINTERS pointers = {reinterpret_cast<EXCEPTION_RECORD*>(block->exception_record),
                                       reinterpret_cast<CONTEXT*>(block->context)};
        MINIDUMP_EXCEPTION_INFORMATION exception = {block->crash_thread_id, &pointers, FALSE};
        const BOOL written =
            write_dump_without_symbols(dbghelp, write_dump, process, block->process_id, dump, &exception);
        error = written ? ERROR_SUCCESS : GetLastError();
        CloseHandle(dump);
        if (written) {
            diag_write_dump_result(sink, DIAG_DUMP_WRITTEN, 0, diag_u16(dump_path));
        } else {
            // A partial dump would only mislead whoever opens it.
            DeleteFileW(dump_path);
            diag_write_dump_result(sink, DIAG_DUMP_FAILED, error ? error : ERROR_GEN_FAILURE, nullptr);
        }
    }

    if (dbghelp)
        FreeLibrary(dbghelp);
    if (dump_path)
        HeapFree(GetProcessHeap(), 0, dump_path);
}

}  // namespace

uint32_t diag_snapshot_modules(DWORD process_id, ModuleRecord* records)
{
    // A failed snapshot reports no modules, and take_snapshot then keeps its previous list.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process_id);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    uint32_t count = 0;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    // Enumeration stops after DIAG_MODULE_MAX records; later modules are left out of the report.
    for (BOOL more = Module32FirstW(snapshot, &entry); more && count < DIAG_MODULE_MAX;
         more = Module32NextW(snapshot, &entry)) {
        ModuleRecord* record = &records[count++];
        record->base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
        record->size = entry.modBaseSize;
        static_assert(sizeof entry.szExePath == sizeof record->path);
        // szExePath has the same size as path, so the whole array is copied and the last unit
        // forced to NUL in case the entry filled it.
        CopyMemory(record->path, entry.szExePath, sizeof record->path);
        record->path[DIAG_MODULE_PATH_UNITS - 1] = u'\0';
    }
    CloseHandle(snapshot);
    return count;
}

void diag_write_report(DiagLog* log, DiagBlock* block, HANDLE process, const ModuleRecord* records, uint32_t count,
                       uint32_t snapshot_tick, int still_running, uint32_t exit_code)
{
    // A closed log gets a new report file here; when even that fails, nothing is written.
    if (log->file == INVALID_HANDLE_VALUE)
        log->file = diag_create_report_file(block, log->path);
    if (log->file == INVALID_HANDLE_VALUE)
        return;

    DiagReportFacts facts = {};
    SYSTEMTIME now;
    GetSystemTime(&now);
    facts.now = DiagUtcTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
    facts.monitor_process_id = GetCurrentProcessId();
    facts.exit_code = exit_code;
    facts.modules = records;
    facts.module_count = count;
    facts.snapshot_tick = snapshot_tick;
    collect_exe_facts(block, &facts);

    const DiagSink sink = diag_log_sink(log);
    diag_write_report_body(&sink, block, &facts);
    // The text is flushed before the minidump, so it is on disk even if the dump hangs and the
    // watchdog terminates the monitor.
    diag_log_flush(log);
    // A minidump needs both a live process and a captured crash in the block; any other case
    // writes a not-taken line instead.
    if (still_running && diag_atomic_load(&block->crash_captured))
        write_minidump(&sink, log, block, process);
    else
        diag_write_dump_result(&sink, DIAG_DUMP_NOT_TAKEN, 0, nullptr);
    diag_log_close(log);
}

// on_crash_request starts this thread with the ready event and signals that event only after the
// whole report, minidump included, is written.
DWORD WINAPI diag_watchdog_thread(void* ready_event)
{
    // TerminateProcess, not ExitProcess: the main thread may be stuck inside
    // MiniDumpWriteDump holding the loader lock.
    if (WaitForSingleObject(static_cast<HANDLE>(ready_event), kWatchdogMs) != WAIT_OBJECT_0)
        TerminateProcess(GetCurrentProcess(), kWatchdogExitCode);
    return 0;
}
