// The crash-monitor child: a second copy of the executable that watches the
// observed process through the shared block, keeps the diagnostic log and
// writes the report when the process crashes or ends without its clean mark.
#include <windows.h>

#include <shellapi.h>

#include "diag/diag.h"
#include "diag/diag_internal.h"
#include "diag/diag_report_text.h"
#include "diag/diag_ring.h"

namespace {

// The loop wakes at least every 250 ms to drain new actions; heartbeats and module re-snapshots
// happen at most every 2000 ms.
enum : DWORD {
    kLoopWaitMs = 250,
    kHeartbeatMs = 2000,
};

// Exit codes of run_monitor, inside the 90-95 range that diag_monitor_main reports for the
// monitor's failures.
enum : int {
    kMapFailed = 91,
    kBlockMismatch = 92,
    kNoModuleBuffer = 93,
    kNoReportFile = 94,
};

// State of one monitor run: four handles from its command line, the mapped block, the module
// buffer and the private log.
struct DiagMonitor {
    HANDLE mapping;
    HANDLE parent;
    HANDLE request;
    HANDLE ready;
    DiagBlock* block;
    ModuleRecord* modules;
    uint32_t module_count;
    uint32_t snapshot_tick;
    uint32_t snapshot_counter;  // action counter at the last snapshot
    uint32_t last_sequence;     // last drained action
    DWORD last_heartbeat;
    DiagLog log;
};

void take_snapshot(DiagMonitor* m)
{
    // A failed snapshot (count 0) keeps the previous list and tick. The counter is still updated,
    // so a new snapshot waits for new actions.
    const uint32_t count = diag_snapshot_modules(m->block->process_id, m->modules);
    if (count) {
        m->module_count = count;
        m->snapshot_tick = GetTickCount();
    }
    m->snapshot_counter = diag_atomic_load(&m->block->action_counter);
}

void drain(DiagMonitor* m)
{
    if (m->log.file == INVALID_HANDLE_VALUE)
        return;
    const DiagSink sink = diag_log_sink(&m->log);
    // Nothing is drained while the log is closed; otherwise last_sequence moves to the last action
    // written.
    m->last_sequence = diag_drain_actions(&sink, m->block, m->last_sequence);
}

int block_matches(const DiagBlock* block, HANDLE parent)
{
    // GetProcessId gives 0 when it fails, so the non-zero test keeps a failed lookup from matching
    // an unset process id.
    return block->magic == DIAG_MAGIC && block->size == DIAG_BLOCK_SIZE && block->process_id != 0 &&
           block->process_id == GetProcessId(parent);
}

void publish_log_path(DiagMonitor* m)
{
    diag_copy_path(diag_u16(m->log.path), m->block->log_path, DIAG_PATH_UNITS);
}

void on_crash_request(DiagMonitor* m)
{
    // The report must finish while the crashed process still waits for it;
    // a hang (MiniDumpWriteDump on a dying process) ends this monitor.
    HANDLE watchdog = CreateThread(nullptr, 0, diag_watchdog_thread, m->ready, 0, nullptr);
    // The handle is closed at once; the thread keeps running and can still end the monitor.
    if (watchdog)
        CloseHandle(watchdog);
    take_snapshot(m);
    // A zero-time wait that times out means the parent has not ended; only then does exit_code
    // stay STILL_ACTIVE.
    const int still_running = WaitForSingleObject(m->parent, 0) == WAIT_TIMEOUT;
    DWORD exit_code = STILL_ACTIVE;
    if (!still_running)
        GetExitCodeProcess(m->parent, &exit_code);
    diag_write_report(&m->log, m->block, m->parent, m->modules, m->module_count, m->snapshot_tick, still_running,
                      exit_code);
    SetEvent(m->ready);
}

// 1 for a clean end (the log may be deleted), 0 after a report.
int on_parent_ended(DiagMonitor* m)
{
    DWORD exit_code = 0;
    const int have_code = GetExitCodeProcess(m->parent, &exit_code) != 0;
    // A clean end needs a readable exit code, the clean flag and a stored code equal to the real
    // one. A process marked clean with 0 but ending with 3 still gets a report.
    if (have_code && diag_atomic_load(&m->block->clean_exit) && diag_atomic_load(&m->block->exit_code) == exit_code) {
        const DiagSink sink = diag_log_sink(&m->log);
        diag_write_clean_exit(&sink, exit_code);
        return 1;
    }
    // still_running is 0 here, so an ended process never gets a minidump.
    diag_write_report(&m->log, m->block, m->parent, m->modules, m->module_count, m->snapshot_tick, 0, exit_code);
    return 0;
}

void on_time_out(DiagMonitor* m)
{
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right across the GetTickCount wrap: last 0xFFFFFF00 and now 0x700
    // give 0x800, 2048 ms, enough for a heartbeat.
    if (now - m->last_heartbeat >= kHeartbeatMs) {
        const DiagSink sink = diag_log_sink(&m->log);
        diag_write_heartbeat(&sink, now, m->last_sequence);
        if (diag_atomic_load(&m->block->action_counter) != m->snapshot_counter)
            take_snapshot(m);
        m->last_heartbeat = now;
    }
    diag_log_flush(&m->log);
}

// The watch loop; 1 when it ended with a clean exit of the observed process.
int watch(DiagMonitor* m)
{
    // The request comes first: when both are signalled, WaitForMultipleObjects reports the lower
    // index, so a crash request wins over the parent's end.
    HANDLE waits[2] = {m->request, m->parent};
    for (;;) {
        const DWORD result = WaitForMultipleObjects(2, waits, FALSE, kLoopWaitMs);
        const DWORD wait_error = result == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
        // Every wake drains first, so actions logged before a crash or exit reach the log ahead of
        // the report.
        drain(m);
        if (result == WAIT_OBJECT_0) {
            on_crash_request(m);
            return 0;
        }
        if (result == WAIT_OBJECT_0 + 1)
            return on_parent_ended(m);
        if (result == WAIT_TIMEOUT) {
            on_time_out(m);
            continue;
        }
        const DiagSink sink = diag_log_sink(&m->log);
        // After WAIT_FAILED the saved error is written, otherwise the unexpected wait result
        // itself.
        diag_write_wait_failed(&sink, wait_error ? wait_error : result);
        return 0;
    }
}

int run_monitor(DiagMonitor* m)
{
    // code keeps the first failure. Each setup step runs only while it is 0, and the cleanup below
    // runs on every path.
    int code = 0;
    m->log.file = INVALID_HANDLE_VALUE;
    m->block = static_cast<DiagBlock*>(MapViewOfFile(m->mapping, FILE_MAP_ALL_ACCESS, 0, 0, DIAG_BLOCK_SIZE));
    if (!m->block)
        code = kMapFailed;
    else if (!block_matches(m->block, m->parent))
        code = kBlockMismatch;
    if (code == 0) {
        m->modules = static_cast<ModuleRecord*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, DIAG_MODULE_MAX * sizeof(ModuleRecord)));
        if (!m->modules)
            code = kNoModuleBuffer;
    }
    if (code == 0) {
        m->log.path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_PATH_UNITS * sizeof(wchar_t)));
        if (m->log.path)
            m->log.file = diag_create_report_file(m->block, m->log.path);
        // A failed path allocation also leaves the file invalid and ends as kNoReportFile.
        if (m->log.file == INVALID_HANDLE_VALUE)
            code = kNoReportFile;
    }

    if (code == 0) {
        // Before ready is set, the log path is published, the banner flushed and a first snapshot
        // taken.
        publish_log_path(m);
        const DiagSink sink = diag_log_sink(&m->log);
        diag_write_banner(&sink, m->block);
        diag_log_flush(&m->log);
        take_snapshot(m);
        SetEvent(m->ready);
        m->last_heartbeat = GetTickCount();

        const int clean = watch(m);
        diag_log_close(&m->log);
        // The log is closed before it is deleted; after a clean end it is kept only when keep_logs
        // is non-zero.
        if (clean && diag_atomic_load(&m->block->keep_logs) == 0)
            DeleteFileW(m->log.path);
    }

    diag_log_close(&m->log);
    if (m->log.path)
        HeapFree(GetProcessHeap(), 0, m->log.path);
    if (m->modules)
        HeapFree(GetProcessHeap(), 0, m->modules);
    if (m->block)
        UnmapViewOfFile(m->block);
    CloseHandle(m->mapping);
    CloseHandle(m->parent);
    CloseHandle(m->request);
    // The ready event stays open: a watchdog thread may still wait on it.
    return code;
}

}  // namespace

int diag_monitor_main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return -1;
    uint64_t values[DIAG_MONITOR_HANDLES] = {};
    const int parsed = diag_parse_monitor_arguments(argc, reinterpret_cast<const char16_t* const*>(argv), values);
    LocalFree(argv);
    if (parsed != 0)
        return parsed;

    DiagMonitor monitor = {};
    // The parsed numbers become handles again, in the order the command line lists them.
    monitor.mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(values[0]));
    monitor.parent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(values[1]));
    monitor.request = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(values[2]));
    monitor.ready = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(values[3]));
    return run_monitor(&monitor);
}
