// The viewer's side of the compact menu bar (core/ui_compact_menu.h): its
// creation for the main window, keyboard mode and mnemonics for the message
// loop, and its place at the top of the client area.
#pragma once
#include <windows.h>

// Creates the bar for the main window's menu (in WM_CREATE) and records the
// bar and its language toggle in g_viewer. Null on failure.
HWND viewer_menubar_create(HWND window, HMENU menu);

// Keyboard mode: remembers the focused window (unless the bar has the focus),
// hot item 0, prefixes shown, focus on the bar.
void viewer_menubar_keyboard_mode(HWND bar);
// Leaves keyboard mode: no hot item, focus given back, bar repainted.
void viewer_menubar_end_keyboard_mode(HWND bar);

// Item 0..5 whose text's first mnemonic is `character` (case-insensitive),
// or -1.
int viewer_menubar_find_mnemonic(HWND bar, wchar_t character);

// Moves the bar to (0, 0, width, bar height), lays out its items and puts the
// language toggle at its right end.
void viewer_layout_menubar(int width);
