// The viewer's about dialog (resource 217): product and build, the
// components, a code-size overview drawn like a terminal, the program's
// path and a link to the maker's web site.
#pragma once
#include <windows.h>

#include <cstdint>

// The dialog's user data, supplied by the caller: the small font of the
// path line and the link (created by the dialog, deleted by the caller) and
// the own-size value of the overview in KiB.
struct AboutViewerState {
    HFONT small_font;
    int64_t own_kib;
};

INT_PTR CALLBACK about_viewer_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Computes the own-size value from the executable's size, sets it as 4403's
// text and repaints 4403.
void about_fill_size_overview(HWND dialog);

// Lays out the path line 4401 and the link 4402 along the bottom.
void about_fit_link(HWND dialog);

// Command 1007: shows the dialog modally over `owner`.
void viewer_show_about(HWND owner);
