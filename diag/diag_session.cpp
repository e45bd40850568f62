// The observed process's side of diagnostics: the shared block, the start of
// the monitor child, the action log entry points and the exception filter.
#include <windows.h>

#include <atomic>
#include <cstddef>

#include "core/process_start.h"
#include "core/settings.h"
#include "diag/diag.h"
#include "diag/diag_internal.h"
#include "diag/diag_report_text.h"
#include "diag/diag_ring.h"
#include "diag/diag_win.h"

// The block keeps raw copies of these records; the report reads them by offset.
static_assert(sizeof(EXCEPTION_RECORD) == DIAG_EXCEPTION_RECORD_BYTES);
// The report reads the raw copies by these offsets; a layout mismatch fails the build instead of
// garbling the report.
static_assert(offsetof(EXCEPTION_RECORD, ExceptionCode) == DIAG_ER_CODE);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionFlags) == DIAG_ER_FLAGS);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionRecord) == DIAG_ER_NESTED);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionAddress) == DIAG_ER_ADDRESS);
static_assert(offsetof(EXCEPTION_RECORD, NumberParameters) == DIAG_ER_PARAM_COUNT);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionInformation) == DIAG_ER_PARAMS);
static_assert(sizeof(CONTEXT) == DIAG_CONTEXT_BYTES);
static_assert(offsetof(CONTEXT, EFlags) == DIAG_CTX_EFLAGS);
static_assert(offsetof(CONTEXT, Rax) == DIAG_CTX_RAX && offsetof(CONTEXT, Rcx) == DIAG_CTX_RCX);
static_assert(offsetof(CONTEXT, Rdx) == DIAG_CTX_RDX && offsetof(CONTEXT, Rbx) == DIAG_CTX_RBX);
static_assert(offsetof(CONTEXT, Rsp) == DIAG_CTX_RSP && offsetof(CONTEXT, Rbp) == DIAG_CTX_RBP);
static_assert(offsetof(CONTEXT, Rsi) == DIAG_CTX_RSI && offsetof(CONTEXT, Rdi) == DIAG_CTX_RDI);
static_assert(offsetof(CONTEXT, R8) == DIAG_CTX_R8 && offsetof(CONTEXT, R9) == DIAG_CTX_R9);
static_assert(offsetof(CONTEXT, R10) == DIAG_CTX_R10 && offsetof(CONTEXT, R11) == DIAG_CTX_R11);
static_assert(offsetof(CONTEXT, R12) == DIAG_CTX_R12 && offsetof(CONTEXT, R13) == DIAG_CTX_R13);
static_assert(offsetof(CONTEXT, R14) == DIAG_CTX_R14 && offsetof(CONTEXT, R15) == DIAG_CTX_R15);
static_assert(offsetof(CONTEXT, Rip) == DIAG_CTX_RIP);
// The context copy in the block sits at a 16-byte offset to match CONTEXT's alignment.
static_assert(alignof(CONTEXT) <= 16 && offsetof(DiagBlock, context) % 16 == 0);

namespace {

enum : DWORD {
    // How long diag_start waits for the monitor to signal the ready event.
    kReadyTimeoutMs = 3000,
    // How long the exception filter waits for the monitor to finish the report.
    kReportTimeoutMs = 12000,
    // Stack kept in reserve so the exception filter can still run after a stack overflow.
    kFilterStackBytes = 65536,
};

// Process-wide state of the observed process. Written only by diag_start on
// the start-up thread before any other thread exists; afterwards the block
// pointer and the handles are read-only and the latch is atomic.
DiagBlock* g_diag;
HANDLE g_diag_mapping;
HANDLE g_diag_request;
HANDLE g_diag_ready;
FILETIME g_diag_start_time;
// Set once by the exception filter. After that, no more actions are logged, diag_is_active returns
// 0, and a second crash gets no report.
std::atomic<uint32_t> g_diag_crash_latch;

// Callers treat ERROR_SUCCESS as success, so a failing call that left GetLastError at 0 is still
// reported as ERROR_GEN_FAILURE.
DWORD failure_code(void)
{
    const DWORD error = GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
}

// Everything diag_start acquires; one release path serves success and failure.
struct DiagStartup {
    // diag_start zero-initializes this, so release_startup can tell by null which resources were
    // acquired.
    HANDLE mapping;
    DiagBlock* block;
    HANDLE request;
    HANDLE ready;
    HANDLE self;
    PROCESS_INFORMATION monitor;
    wchar_t* command_line;
};

DWORD create_shared_objects(DiagStartup* s, DWORD keep_logs)
{
    // Inheritable, because the monitor receives the mapping, the events and the process handle by
    // inheritance.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // The mapping is unnamed and backed by the paging file, so the monitor reaches it only through
    // the inherited handle.
    s->mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, DIAG_BLOCK_SIZE, nullptr);
    if (!s->mapping)
        return failure_code();
    s->block = static_cast<DiagBlock*>(MapViewOfFile(s->mapping, FILE_MAP_ALL_ACCESS, 0, 0, DIAG_BLOCK_SIZE));
    if (!s->block)
        return failure_code();

    DiagBlock* block = s->block;
    block->magic = DIAG_MAGIC;
    block->size = DIAG_BLOCK_SIZE;
    block->keep_logs = keep_logs;
    block->process_id = GetCurrentProcessId();
    block->start_time[0] = g_diag_start_time.dwLowDateTime;
    block->start_time[1] = g_diag_start_time.dwHighDateTime;
    // GetModuleFileNameW returns the buffer size when it truncates, so a length of DIAG_PATH_UNITS
    // or more means the path was cut.
    const DWORD length = GetModuleFileNameW(nullptr, diag_wide(block->program_path), DIAG_PATH_UNITS);
    if (length == 0)
        return failure_code();
    if (length >= DIAG_PATH_UNITS)
        return ERROR_INSUFFICIENT_BUFFER;

    // Manual-reset events that start unsignaled: request is set by the filter, and ready is set by
    // the monitor.
    s->request = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    s->ready = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    if (!s->request || !s->ready)
        return failure_code();
    // An inheritable handle to this process, with the rights to wait on it, query it and read its
    // memory.
    s->self = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, TRUE, GetCurrentProcessId());
    return s->self ? ERROR_SUCCESS : failure_code();
}

// The monitor inherits the four handles of `handles` and nothing else, even
// though handle inheritance has to be on for CreateProcessW.
DWORD start_monitor(DiagStartup* s, HANDLE* handles)
{
    s->command_line = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_COMMAND_LINE_UNITS * sizeof(wchar_t)));
    if (!s->command_line)
        return ERROR_NOT_ENOUGH_MEMORY;
    uint64_t values[DIAG_MONITOR_HANDLES];
    for (uint32_t i = 0; i < DIAG_MONITOR_HANDLES; ++i)
        values[i] = reinterpret_cast<uintptr_t>(handles[i]);
    if (!diag_monitor_command_line(s->block->program_path, values, diag_u16(s->command_line), DIAG_COMMAND_LINE_UNITS))
        return ERROR_FILENAME_EXCED_RANGE;

    STARTUPINFOW startup = {};
    if (!process_start_with_handles(diag_wide(s->block->program_path), s->command_line, handles, DIAG_MONITOR_HANDLES,
                                    CREATE_NO_WINDOW, &startup, &s->monitor))
        return failure_code();
    // Only the process handle is kept, for the ready wait and for termination on failure.
    CloseHandle(s->monitor.hThread);
    s->monitor.hThread = nullptr;

    HANDLE waits[2] = {s->ready, s->monitor.hProcess};
    // Only the ready event counts as success; a monitor that exits first, a timeout or a failed
    // wait all give ERROR_TIMEOUT.
    if (WaitForMultipleObjects(2, waits, FALSE, kReadyTimeoutMs) != WAIT_OBJECT_0)
        return ERROR_TIMEOUT;
    return ERROR_SUCCESS;
}

// With keep_session set, only the command line, the self handle and the monitor's process handle
// are released; the monitor keeps running and the block, mapping and events stay in the globals.
// Otherwise the monitor is terminated and everything is released.
void release_startup(DiagStartup* s, int keep_session)
{
    if (s->command_line)
        HeapFree(GetProcessHeap(), 0, s->command_line);
    if (s->self)
        CloseHandle(s->self);
    if (s->monitor.hProcess) {
        if (!keep_session)
            TerminateProcess(s->monitor.hProcess, 1);
        CloseHandle(s->monitor.hProcess);
    }
    if (keep_session)
        return;
    if (s->block)
        UnmapViewOfFile(s->block);
    if (s->mapping)
        CloseHandle(s->mapping);
    if (s->request)
        CloseHandle(s->request);
    if (s->ready)
        CloseHandle(s->ready);
}

}  // namespace

void diag_start(int selftest)
{
    // A second call is a no-op once a session runs. A self-test ignores the enabled setting and
    // uses a retention of 0.
    if (g_diag)
        return;
    if (!selftest && settings_read_catalog(SETTING_DIAGNOSTICS_ENABLED) == 0)
        return;
    const DWORD keep_logs = selftest ? 0 : settings_read_catalog(SETTING_DIAGNOSTICS_KEEP_LOGS);
    // Taken before anything else, because both the block and a setup-failure report are named from
    // this time.
    GetSystemTimeAsFileTime(&g_diag_start_time);

    DiagStartup s = {};
    DWORD error = create_shared_objects(&s, keep_logs);
    if (error == ERROR_SUCCESS) {
        HANDLE handles[DIAG_MONITOR_HANDLES] = {s.mapping, s.self, s.request, s.ready};
        error = start_monitor(&s, handles);
    }
    if (error != ERROR_SUCCESS) {
        // Everything is torn down first; the failure is then written to a report file of its own.
        release_startup(&s, 0);
        diag_report_setup_failure(error);
        return;
    }

    // The handshake used the ready event; from now on it means "report done".
    ResetEvent(s.ready);
    // Later children (video tools, the preview child) must not inherit these.
    SetHandleInformation(s.mapping, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(s.request, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(s.ready, HANDLE_FLAG_INHERIT, 0);
    // The globals are set only after setup fully succeeded, so g_diag non-null means the monitor
    // is ready.
    g_diag = s.block;
    g_diag_mapping = s.mapping;
    g_diag_request = s.request;
    g_diag_ready = s.ready;
    release_startup(&s, 1);

    // Room for the filter to run after a stack overflow on this thread.
    ULONG guarantee = kFilterStackBytes;
    SetThreadStackGuarantee(&guarantee);
    // Installed last, after the globals it reads have been set.
    SetUnhandledExceptionFilter(diag_exception_filter);
    diag_log_action("startup", nullptr, 0);
}

void diag_log_action(const char* tag, const wchar_t* detail, uint32_t value)
{
    // The last error is saved and restored, so logging between a failing call and its GetLastError
    // does not disturb it.
    const DWORD saved = GetLastError();
    DiagBlock* block = g_diag;
    if (block && !g_diag_crash_latch.load(std::memory_order_acquire))
        diag_ring_append(block, tag, diag_u16(detail), value, GetCurrentThreadId(), GetTickCount());
    SetLastError(saved);
}

int diag_is_active(void) { return g_diag && !g_diag_crash_latch.load(std::memory_order_acquire) ? 1 : 0; }

void diag_mark_clean_exit(uint32_t code)
{
    if (!g_diag)
        return;
    // Logged before the flag is set, so the ring shows the shutdown action before the monitor sees
    // clean_exit.
    diag_log_action("clean-shutdown", nullptr, code);
    diag_block_mark_clean_exit(g_diag, code);
}

LONG WINAPI diag_exception_filter(EXCEPTION_POINTERS* pointers)
{
    DiagBlock* block = g_diag;
    if (!block || !pointers || !pointers->ExceptionRecord || !pointers->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    uint32_t expected = 0;
    // Only the first exception to reach the filter claims the latch.
    if (!g_diag_crash_latch.compare_exchange_strong(expected, 1))
        return EXCEPTION_CONTINUE_SEARCH;  // one report per process; later crashes go their own way

    block->crash_thread_id = GetCurrentThreadId();
    CopyMemory(block->exception_record, pointers->ExceptionRecord, DIAG_EXCEPTION_RECORD_BYTES);
    // The nested-record pointer refers to this process's memory, so it is zeroed in the shared
    // copy.
    ZeroMemory(block->exception_record + DIAG_ER_NESTED, sizeof(void*));
    CopyMemory(block->context, pointers->ContextRecord, DIAG_CONTEXT_BYTES);
    // Raised only after both copies are complete, so the report never reads a partial record.
    diag_atomic_exchange(&block->crash_captured, 1);

    SetEvent(g_diag_request);
    // The monitor signals ready when the report is done; after 12 s the filter goes on without it.
    WaitForSingleObject(g_diag_ready, kReportTimeoutMs);
    // EXCEPTION_EXECUTE_HANDLER ends the process through the handler instead of passing the
    // exception on.
    return EXCEPTION_EXECUTE_HANDLER;
}

void diag_report_setup_failure(DWORD error)
{
    // Only the header matters: the report file is named from it.
    DiagBlock* header = static_cast<DiagBlock*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DiagBlock)));
    // The zeroed header and the path buffer come from the heap; if either allocation fails, no
    // report is written.
    wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_PATH_UNITS * sizeof(wchar_t)));
    if (header && path) {
        header->process_id = GetCurrentProcessId();
        header->start_time[0] = g_diag_start_time.dwLowDateTime;
        header->start_time[1] = g_diag_start_time.dwHighDateTime;
        const DWORD length = GetModuleFileNameW(nullptr, diag_wide(header->program_path), DIAG_PATH_UNITS);
        // A truncated path is emptied, so no program folder is found and the report goes to the
        // temporary folder.
        if (length >= DIAG_PATH_UNITS)
            header->program_path[0] = u'\0';
        HANDLE file = diag_create_report_file(header, path);
        if (file != INVALID_HANDLE_VALUE) {
            DiagLog log = {file, path};
            const DiagSink sink = diag_log_sink(&log);
            diag_write_setup_failure(&sink, error);
            diag_log_close(&log);
        }
    }
    if (path)
        HeapFree(GetProcessHeap(), 0, path);
    if (header)
        HeapFree(GetProcessHeap(), 0, header);
}

int diag_log_folder(wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = L'\0';
    if (!g_diag)
        return 0;
    // Copy first, then check the copy: the monitor may rewrite the block.
    const size_t limit = capacity < DIAG_PATH_UNITS ? capacity : static_cast<size_t>(DIAG_PATH_UNITS);
    const size_t length = diag_copy_path(g_diag->log_path, diag_u16(out), limit);
    // A non-NUL unit in the block at the copied length means the source ran past the copy, and the
    // folder is refused.
    const long folder = g_diag->log_path[length] ? -1 : diag_program_folder_length(diag_u16(out), capacity);
    // A path with no backslash, or with an empty folder part, gives no folder.
    if (folder <= 0) {
        out[0] = L'\0';
        return 0;
    }
    out[folder + 1] = L'\0';  // keep the backslash: "C:\" stays a folder
    // The check runs on the local copy, which the monitor cannot change after it has been checked.
    if (!diag_folder_is_usable(out)) {
        out[0] = L'\0';
        return 0;
    }
    return 1;
}
