// Placing and redrawing windows.
#pragma once
#include <windows.h>

// Centres window on owner's rectangle; width and height are cut to the work
// area of the owner's (nearest) monitor and the window stays inside it. No
// activation, no z-order change. Nothing when either window is missing.
void ui_center_on_owner(HWND window, HWND owner);

// After long synchronous work on the user-interface thread: when the viewer
// window `main` is visible and not minimised, redraws its menu bar and every
// visible direct child at once, then flushes GDI. Null does nothing.
void ui_redraw_main_window(HWND main);

// EnumChildWindows step of the above; parameter is the parent. Always TRUE.
BOOL CALLBACK ui_redraw_child_enum_proc(HWND window, LPARAM parameter);
