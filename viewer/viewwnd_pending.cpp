// Minimal stand-ins; see viewwnd_pending.h.
#include "viewer/viewwnd_pending.h"

#include <cwchar>

#include "core/ui_text.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

void viewer_paint_frame(HWND, HDC dc, const RECT* update, ViewerPaintResult* result)
{
    RECT area;
    viewer_get_image_area(&area);
    RECT part;
    if (result)
        *result = ViewerPaintResult{};
    if (!IntersectRect(&part, &area, update))
        return;
    HBRUSH brush = CreateSolidBrush(VIEWER_BACKGROUND_COLOR);
    FillRect(dc, &part, brush);
    DeleteObject(brush);
    if (!g_viewer.image) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xE1, 0xE6, 0xF0));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, ui_tr(L"Bild hierher ziehen oder mit Strg+O öffnen"), -1, &area,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
}

void viewer_paint_finish(HWND, const ViewerPaintResult*, BOOL) {}

void viewer_close_image(void)
{
    g_viewer.generation += 1;
    if (g_viewer.image)
        Gdiplus::DllExports::GdipDisposeImage(g_viewer.image);
    g_viewer.image = nullptr;
    g_viewer.width = g_viewer.height = 0;
    g_viewer.doc_kind = 0;
    g_viewer.page_index = g_viewer.page_count = 0;
    g_viewer.fit_width = g_viewer.fit_height = 0;
    g_viewer.selection = ViewSelection{};
    g_viewer.path[0] = 0;
}

void viewer_clear_display(void) { viewer_close_image(); }
void viewer_step_file(int) {}
void viewer_step_page(int) {}
int viewer_reopen(void) { return 0; }
int viewer_reload_continuous_pdf(void) { return 1; }
void viewer_backbuffer_free(void) {}
void viewer_backbuffer_mark_invalid(void) {}
void viewer_free_display_cache(void) {}
void viewer_hq_on_timer(HWND window) { KillTimer(window, VIEWER_TIMER_HQ_POLL); }
int viewer_hq_stop(DWORD) { return 1; }

void viewer_stop_slideshow(void)
{
    if (!g_viewer.slideshow_running)
        return;
    KillTimer(g_viewer.main_window, 77);
    g_viewer.slideshow_running = 0;
}

int viewer_find_gimp(wchar_t* path)
{
    path[0] = 0;
    return 0;
}
