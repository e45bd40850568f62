// Handing the shown image to other programs: the five external programs of
// Shift+1..5 and GIMP (command 1041), started through the shell without
// waiting for them.
//
//   viewer_run_external_program(main_window, 2);   // Shift+2
//   g_viewer.gimp_found = viewer_find_gimp(path);  // enables command 1041
#pragma once
#include <windows.h>

// 1 and GIMP's path (FILE_PATH_CAPACITY units) when GIMP was found through
// the search (the GimpProgram setting, the App Paths keys, the usual install
// folders; a candidate counts only as a full path to an existing .exe);
// else 0 and an empty path.
int viewer_find_gimp(wchar_t* path);

// Shift+n (n = 1..5): the program of the setting "ExternalProgram<n>" with
// the shown file's path in double quotes (nothing when no file is shown).
// A value that is empty, relative, or names a folder or a missing file gets
// a message and starts nothing; so does a file name holding '%' for a
// program that is not an .exe. The shell's result (> 32 started) or the
// message box's result.
INT_PTR viewer_run_external_program(HWND window, int n);

// Command 1041: GIMP with the shown file when it is saved and unchanged,
// else with a PNG copy in the data folder's GimpTransfer folder. A cancelled
// transfer save ends the command silently; every failure gets one message
// and leaves no transfer file behind.
void viewer_cmd_gimp(HWND window, int id);

// Test seam: the clock of the transfer names (GetSystemTimeAsFileTime when
// null).
typedef void (*ViewerExternalClock)(FILETIME* now);
void viewer_external_set_clock(ViewerExternalClock clock);
