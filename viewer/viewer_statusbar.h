// The main window's status bar (image facts, drive, zoom) and its title.
#pragma once
#include <windows.h>

#include <cstdint>

// The status bar child (WS_VISIBLE, size grip, tool tips); null on failure.
HWND viewer_create_status_bar(HWND main);

// SB_SETPARTS for a client width.
void viewer_status_bar_set_parts(int client_width);

// Fills the three parts from the viewer's state. The folder position is
// listed at most once per 2 s for the same path.
void viewer_update_status_bar(void);

// Title from a path: "<name> - Velisk" (or "Velisk Portable"); without a
// path the unsaved-image title when an image is shown, else the
// application title.
void viewer_update_title(const wchar_t* path);

// "<name> - <application title>" into out (VIEWER_TITLE_UNITS units).
void viewer_format_title(const wchar_t* path, wchar_t* out);

// The size of a file in bytes, 0 when it cannot be read (64-bit: files above
// 4 GiB keep their size).
uint64_t viewer_file_size(const wchar_t* path);
