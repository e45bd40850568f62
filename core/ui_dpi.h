// Screen DPI and scaling of pixel sizes given at 96 dpi.
#pragma once
#include <windows.h>

int ui_screen_dpi(void);                 // LOGPIXELSX of the screen; 96 when unavailable
int ui_scale_dpi(int n, int dpi);        // MulDiv(n, dpi, 96)
int ui_scale_by_screen_dpi(int n);       // n scaled by ui_screen_dpi()
// n scaled by the main window's DPI as the viewer recorded it (recorded_dpi,
// the viewer's g_viewer.dpi); by the screen's DPI while that is 0.
int ui_scale_by_cached_dpi(int n, int recorded_dpi);
