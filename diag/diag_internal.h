// Shared between the Win32 files of the diagnostics (observed process and
// monitor child); not for other components.
#pragma once
#include <windows.h>

#include "diag/diag_block.h"
#include "diag/diag_names.h"
#include "diag/diag_text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 texts are shared with the platform-free code");

inline char16_t* diag_u16(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }
inline const char16_t* diag_u16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
inline wchar_t* diag_wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* diag_wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The diagnostic log / report file of a monitor: open handle (or
// INVALID_HANDLE_VALUE when closed) and its path (DIAG_PATH_UNITS units,
// owned by the monitor, never read back from the block).
struct DiagLog {
    HANDLE file;
    wchar_t* path;
};

// A sink that writes into `log->file` (nothing while it is closed).
DiagSink diag_log_sink(DiagLog* log);

// Writes all bytes, repeating partial writes; gives up on an error or a zero write.
void diag_log_write(HANDLE file, const char* text);
void diag_log_write_wide(HANDLE file, const wchar_t* text);
void diag_log_printf(HANDLE file, const char* format, ...) __attribute__((format(DIAG_PRINTF_FORMAT, 2, 3)));
void diag_log_flush(DiagLog* log);
void diag_log_close(DiagLog* log);

// Creates "<program folder>\CrashReports\Velisk_..._PID<n>.txt" from the
// block's start time, process id and program path, or the same name in
// "<temp>\Velisk-CrashReports" when the program folder cannot take it. The
// path goes to `out_path` (DIAG_PATH_UNITS units; empty on failure). Only the
// header fields of `block` are read.
HANDLE diag_create_report_file(const DiagBlock* block, wchar_t* out_path);

// FILETIME as two 32-bit halves → broken-down UTC time (zeros when invalid).
DiagUtcTime diag_utc_from_filetime(uint32_t low, uint32_t high);

// Toolhelp module list of a process: up to DIAG_MODULE_MAX records in
// enumeration order; 0 when the snapshot fails.
uint32_t diag_snapshot_modules(DWORD process_id, ModuleRecord* records);

// Appends the crash / abnormal-exit report to the log (creating a new report
// file when the log is closed) and closes it. With `still_running` and a
// captured crash a minidump of `process` is written beside it.
void diag_write_report(DiagLog* log, DiagBlock* block, HANDLE process, const ModuleRecord* records, uint32_t count,
                       uint32_t snapshot_tick, int still_running, uint32_t exit_code);

// Ends the monitor process with code 95 unless `ready_event` is signalled
// within 15 s.
DWORD WINAPI diag_watchdog_thread(void* ready_event);
