// The encode job behind the right pane, as the compare window uses it: every
// change schedules an encode; the adopted result shows only while it belongs
// to the current settings.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Called on every change of the settings or the source; nothing without a
// source.
void tamsel_schedule_encode(void);
// Drops the adopted result (a new source makes it meaningless).
void tamsel_free_result(void);
// Command 101: saves the current result.
void tamsel_save_result(void);
// Shows the current result's info and savings lines; false, nothing
// changed, when there is no current result.
bool tamsel_show_result_info(void);
// The bitmap of the result of the current settings, or null (none yet, or a
// stale one).
HBITMAP tamsel_current_result_bitmap(void);
// A byte count as the info lines write it, into out (`capacity` characters).
void tamsel_format_byte_size(uint64_t count, wchar_t* out, size_t capacity);
// The job's messages of the main window: WM_TIMER, 0x8001, WM_CLOSE and
// WM_DESTROY.
LRESULT tamsel_job_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
