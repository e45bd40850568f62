// Tamsel's compare window: its two window classes and the state set up for
// it at start (tamsel_main.h; the AVIF flag by the process entry).
#pragma once
#include <windows.h>

#define TAMSEL_MAIN_CLASS L"VL_IMAGE_COMPARE_X64_V01"
#define TAMSEL_PANE_CLASS L"VL_COMPARE_PANE_X64_V01"
#define TAMSEL_TITLE L"Tamsel v0.4 build 10 - x64"

extern HFONT g_tamsel_font;          // stock DEFAULT_GUI_FONT
extern HBRUSH g_tamsel_pane_brush;   // RGB(72, 72, 72), tamsel_open_window .. tamsel_release
extern HWND g_tamsel_main_window;
extern int g_tamsel_avif_available;

LRESULT CALLBACK tamsel_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK tamsel_pane_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Remembers the file to compare; loading it comes with the compare panes.
void tamsel_load_source(const wchar_t* path);
const wchar_t* tamsel_source_path(void);
