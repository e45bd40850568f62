// The main window procedure of the viewer.
#pragma once
#include <windows.h>

// Background of every empty part of the image area (RGB 0x1E, 0x2A, 0x44).
#define VIEWER_BACKGROUND_COLOR RGB(0x1E, 0x2A, 0x44)

LRESULT CALLBACK viewer_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
