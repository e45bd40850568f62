// Diagnostics as seen by the rest of the program: the process-mode probe of
// the crash-monitor child, the start of diagnostics, the action log and the
// clean-exit mark.
#pragma once
#include <cstdint>

// -1 when this process is not the crash-monitor child, else its exit code.
int diag_monitor_main(void);

// Starts diagnostics when the settings ask for it or a self-test switch is
// the only argument. No result.
void diag_start(void);

// Appends an action to the log. `tag` is a constant 8-bit text, `detail` may
// be null. Never fails, never blocks, keeps GetLastError.
void diag_log_action(const char* tag, const wchar_t* detail, uint32_t value);

// Records an orderly exit with its code.
void diag_mark_clean_exit(uint32_t code);
