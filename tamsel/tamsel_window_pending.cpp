// Stand-in: the compare window (window procedures of the main window and the panes; the source is only remembered
// and named in the title).
#include "tamsel/tamsel_window.h"

#include <cwchar>

#include "core/file_path.h"
#include "core/text_format.h"

HFONT g_tamsel_font;
HBRUSH g_tamsel_pane_brush;
HWND g_tamsel_main_window;
int g_tamsel_avif_available;

namespace {
// Zero-filled until a load succeeds; tamsel_source_path hands out this buffer itself.
wchar_t g_tamsel_source[FILE_PATH_CAPACITY];
// 32 units past the path buffer leave room for the fixed title text before the path.
wchar_t g_tamsel_title[FILE_PATH_CAPACITY + 32];
}

LRESULT CALLBACK tamsel_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The global is cleared only when the destroyed window is the main one, but the message
        // loop ends either way.
        if (window == g_tamsel_main_window)
            g_tamsel_main_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK tamsel_pane_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(window, message, wparam, lparam);
}

void tamsel_load_source(const wchar_t* path)
{
    if (!path)
        return;
    const size_t length = wcslen(path);
    // A path that does not fit with its terminator is dropped whole rather than cut, so the
    // previous path and title remain.
    if (length >= sizeof g_tamsel_source / sizeof g_tamsel_source[0])
        return;
    wmemcpy(g_tamsel_source, path, length + 1);
    // The title changes only when the main window exists and text_format does not report failure
    // with a negative result.
    if (g_tamsel_main_window &&
        text_format(g_tamsel_title, sizeof g_tamsel_title / sizeof g_tamsel_title[0], L"Tamsel v0.4 build 10 - %s", path) >= 0)
        SetWindowTextW(g_tamsel_main_window, g_tamsel_title);
}

const wchar_t* tamsel_source_path(void) { return g_tamsel_source; }
