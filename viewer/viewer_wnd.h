// The main window procedure of the viewer: menus, tool bar, status bar and
// scroll bars, commands, keys, wheel, drops, timers, and the teardown of
// everything when the window goes.
#pragma once
#include <windows.h>
#include <shellapi.h>

// Background of every empty part of the image area (RGB 0x1E, 0x2A, 0x44).
#define VIEWER_BACKGROUND_COLOR RGB(0x1E, 0x2A, 0x44)

// The capture timers of the main window (the others are in viewer_state.h).
enum : UINT_PTR {
    VIEWER_TIMER_HOTKEY_POLL = 20036,
    VIEWER_TIMER_CAPTURE = 20037,
};

enum : UINT {
    VIEWER_HOTKEY_CAPTURE = 20035,
    VIEWER_MSG_THUMBS_CLOSED = 0x81FF,  // posted when the thumbnail browser closes
    VIEWER_MSG_VIDEO_CLOSED = 0x82D5,   // posted when the video window closes
};

// Longest time WM_DESTROY waits, in all, for worker threads to end. A thread
// stuck on a stalled device or a hanging PDF render is left behind (with its
// job) rather than keeping the program from exiting.
enum : DWORD { VIEWER_SHUTDOWN_WAIT_MS = 5000 };

// WM_DROPFILES: the first dropped file (at most 32768 units with its
// terminator) into path, and the drop released. 1 when a path was taken;
// the window then opens it.
int viewer_take_dropped_path(HDROP drop, wchar_t* path);

LRESULT CALLBACK viewer_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
