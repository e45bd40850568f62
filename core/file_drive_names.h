// Friendly drive names for the status bar and the folder tree ("C: Samsung
// SSD 870"). Asking a device for its name can take seconds (a sleeping USB
// disk, a dead network mapping), so each letter is asked on a thread of its
// own and the answer arrives later as a posted FILE_DRIVE_NAMES_MESSAGE; until
// then the text shows "?". There is no time-out: a slow device delays only
// its own entry.
//
// User-interface thread: file_drive_display_name, file_drive_cache_reset,
// file_drive_cache_shutdown. The query threads touch the table only under
// its lock, to store a result and post.
#pragma once
#include <windows.h>

#include "core/drive_entry.h"

// Posted (wParam and lParam 0) to the notified windows whenever a query ends,
// also when its result was dropped after a reset.
enum : UINT { FILE_DRIVE_NAMES_MESSAGE = WM_APP + 0x21D };

// out (FILE_DRIVE_TEXT_CAPACITY units) := "C: <name>", or "C: ?" while the
// name is unknown; "Netzlaufwerk" for a path starting with two backslashes
// and no drive letter; empty for any other path. Starts the letter's query
// when none ran since the last reset. notify (may be null) joins the two
// windows told when names arrive; a slot whose window is gone is reused.
void file_drive_display_name(const wchar_t* path, wchar_t* out, HWND notify);

// Forgets every name (drives may have changed). Queries still running are
// discarded when they finish; the next request asks again.
void file_drive_cache_reset(void);

// Waits at most wait_ms in all for the running query threads, closes the
// handles and forgets the notified windows. For the viewer's shutdown: a
// query stuck on a stalled device must not keep the program from ending, so
// a thread that does not finish in time is left to end on its own (it only
// stores into the table and posts to windows that are forgotten by then).
void file_drive_cache_shutdown(DWORD wait_ms);

// Name from the device's storage descriptor ("vendor product") into out
// (FILE_DRIVE_NAME_CAPACITY units). 1 when a name was found.
int file_query_device_name(HANDLE device, wchar_t* out);
