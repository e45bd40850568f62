// Minimal stand-ins; see viewwnd_pending.h.
#include "viewer/viewwnd_pending.h"

#include <cwchar>

#include "core/ui_text.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

void viewer_paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    viewer_get_image_area(&area);
    RECT part;
    if (!dc || !IntersectRect(&part, &area, &paint.rcPaint)) {
        EndPaint(window, &paint);
        return;
    }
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
    EndPaint(window, &paint);
}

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

// Until the compact bar exists the menu is the window's ordinary menu bar,
// and the "bar" is a hidden window that takes no room.
HWND ui_compact_menu_create(HWND owner, HMENU menu)
{
    SetMenu(owner, menu);
    // The bar passes language switches on to its owner; here they go there directly.
    ui_language_set_windows(owner, nullptr);
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, owner, nullptr,
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)), nullptr);
}

int ui_compact_menu_height(HWND bar) { return bar && IsWindowVisible(bar) ? 20 : 0; }

int ui_language_glyph_bit(int x, int y)
{
    static const char* const kRows[5] = {
        "XX  XXX  X  XXX X  X",
        "X X X    X  X   XX X",
        "X X XX   X  XX  X XX",
        "X X X    X  X   X  X",
        "XX  XXX  X  XXX X  X",
    };
    if (x < 0 || x >= 20 || y < 0 || y >= 5)
        return 0;
    return kRows[y][x] == 'X';
}

void viewer_layout_menubar(int width)
{
    if (g_viewer.menubar)
        MoveWindow(g_viewer.menubar, 0, 0, width, ui_compact_menu_height(g_viewer.menubar), TRUE);
}

void ui_frame_insets(HWND, RECT* out) { SetRectEmpty(out); }

void pdf_view_content_size(int, int* width, int* height) { *width = *height = 0; }
uint32_t pdf_view_page_at(int64_t) { return 0; }
int64_t pdf_view_page_top(uint32_t) { return 0; }
int pdf_view_page_width(void) { return 0; }
int pdf_view_collect_job(void) { return 0; }
void pdf_view_shutdown(DWORD) {}

int viewer_find_gimp(wchar_t* path)
{
    path[0] = 0;
    return 0;
}
