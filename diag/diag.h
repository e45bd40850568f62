// Diagnostics as seen by the rest of the program: the process-mode probe of
// the crash-monitor child, the start of diagnostics, the action log and the
// clean-exit mark. All of them are cheap no-ops while diagnostics are off.
//
//   diag_log_action("viewer-open-file", path, 0);
//   if (diag_is_active()) { build an expensive detail text; diag_log_action(...); }
#pragma once
#include <cstdint>

// -1 when this process is not the crash-monitor child, else its exit code
// (0 finished; 90-95 the monitor's failures).
int diag_monitor_main(void);

// Starts diagnostics when the setting DiagnosticsEnabled is non-zero or
// `selftest` is set (the caller found a crash self-test switch as the only
// argument; then old logs are not kept): the shared block, the monitor child
// and the unhandled-exception filter. No result; a failed start leaves a
// short report file and the process runs without diagnostics.
void diag_start(int selftest);

// Appends an action to the log. `tag` is a constant 8-bit text (at most 79
// characters are kept), `detail` may be null (at most 1023 units are kept).
// Never fails, never blocks, keeps GetLastError.
void diag_log_action(const char* tag, const wchar_t* detail, uint32_t value);

// 1 while the block is mapped and no crash has been captured.
int diag_is_active(void);

// Records an orderly exit with its code (logs "clean-shutdown" first).
void diag_mark_clean_exit(uint32_t code);
