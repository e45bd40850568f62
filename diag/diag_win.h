// The Win32 side of diagnostics that other components may need: the
// unhandled-exception filter, the setup-failure report and the folder of the
// current diagnostic log.
#pragma once
#include <windows.h>

// The unhandled-exception filter installed by diag_start: copies the first
// crash into the block, wakes the monitor and waits up to 12 s for its
// report. EXCEPTION_EXECUTE_HANDLER (the process ends with the exception
// code) or EXCEPTION_CONTINUE_SEARCH when there is nothing to capture.
LONG WINAPI diag_exception_filter(EXCEPTION_POINTERS* pointers);

// Writes a short report when the monitor could not be started; nothing when
// no report file can be created.
void diag_report_setup_failure(DWORD error);

// 1 when `folder` is a plain absolute path (see diag_path_is_plain_absolute)
// of an existing folder. Use it before opening any folder named by the
// shared block: the block is writable by another process.
int diag_folder_is_usable(const wchar_t* folder);

// The folder (with its trailing backslash) of the running session's
// diagnostic log, as the monitor wrote it into the block, after the checks of
// diag_folder_is_usable. 1 with the folder in `out` (`capacity` units with
// the NUL); 0 with `out` empty when diagnostics are off, no log was named or
// the folder does not pass.
int diag_log_folder(wchar_t* out, size_t capacity);
