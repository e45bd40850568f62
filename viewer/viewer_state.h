// The viewer's process-wide document and view state. Written on the
// user-interface thread only.
#pragma once
#include <windows.h>

#define VIEWER_WINDOW_CLASS L"VELISK_WINDOW_V01"

enum { PDF_DPI_DEFAULT = 150, PDF_DPI_MIN = 36, PDF_DPI_MAX = 1200 };

struct ViewerState {
    HINSTANCE instance;
    HWND main_window;
    HHOOK cbt_hook;
    int pdf_dpi;  // dots per inch for PDF pages, 36..1200
    int dpi;      // the main window's DPI as last recorded, 0 until then

    // Windows the message loop routes keys to; null while they do not exist.
    HWND menubar;          // compact menu bar, a child of the main window
    HWND language_toggle;  // DE/EN toggle on the menu bar
    HWND language_notify;  // window told about language switches
    HWND thumbs_window;
    HWND video_window;
    HWND drawing_panel;
    int fullscreen;

    wchar_t path[32768];  // current file, empty when none
};

extern ViewerState g_viewer;

// "Velisk Portable" in portable mode, else "Velisk".
const wchar_t* viewer_app_title(void);
