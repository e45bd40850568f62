/*
 * Turns the live main window, its bars and the drawing panel into the layout, image-area and image
 * rectangles, and drives the zoom, fit and scroll state from them. Entry points such as
 * viewer_set_zoom and viewer_fit_window_to_image write zoom_percent, fit_mode, fit_width,
 * fit_height, scroll_x and scroll_y in g_viewer. They then resize the window through the sizing
 * rules and finish with viewer_layout_scrollbars and viewer_update_status_bar. Scroll offsets are
 * read back from the bar controls after a position is set, so g_viewer holds what the bar
 * accepted. The continuous PDF view takes its own branch, which measures content through pdf_view
 * and keeps the top page in place across a zoom change.
 */
#include "viewer/viewer_layout.h"

#include <algorithm>
#include <cstdint>

#include "core/ui_compact_menu.h"
#include "core/ui_dpi.h"
#include "core/ui_frame.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_layout_rules.h"
#include "viewer/viewer_sizing.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// Outer height of a child window; 0 for a null handle or a failed GetWindowRect, so an absent bar
// takes no space.
int window_height(HWND window)
{
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return 0;
    return r.bottom - r.top;
}

int scaled(int n) { return ui_scale_by_screen_dpi(n); }

// Height the open drawing panel needs at the screen DPI, 0 without a panel; it serves as a floor
// for the image-area height.
int panel_height(void) { return g_viewer.drawing_panel ? viewer_paint_panel_height(ui_screen_dpi()) : 0; }

// Work area of the main window's monitor (the screen when unknown), enlarged
// by the frame's insets so that the visible frame ends inside it.
ViewRect work_area(void)
{
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(g_viewer.main_window, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    RECT insets;
    ui_frame_insets(g_viewer.main_window, &insets);
    return ViewRect{work.left - insets.left, work.top - insets.top, work.right + insets.right,
                    work.bottom + insets.bottom};
}

ViewRect window_rect(void)
{
    // Screen coordinates of the main window; stays all zero when GetWindowRect fails.
    RECT r = {};
    GetWindowRect(g_viewer.main_window, &r);
    return viewer_view_rect(r);
}

// SetWindowPos without activation or z-order change; only when asked to or
// when the rectangle differs.
void move_window(const ViewRect& now, const ViewRect& wanted, int always)
{
    if (!always && now.left == wanted.left && now.top == wanted.top && now.right == wanted.right &&
        now.bottom == wanted.bottom)
        return;
    SetWindowPos(g_viewer.main_window, nullptr, wanted.left, wanted.top, view_rect_width(wanted),
                 view_rect_height(wanted), SWP_NOACTIVATE | SWP_NOZORDER);
}

// True only for a normal restored window; full screen, maximised and minimised windows keep their
// size when the zoom changes.
int window_is_sized_freely(void)
{
    return !g_viewer.fullscreen && !IsZoomed(g_viewer.main_window) && !IsIconic(g_viewer.main_window);
}

// The image at the current zoom, ignoring fit (the continuous PDF view: its content).
void zoomed_content_size(int* w, int* h)
{
    // The PDF view reports its content for the zoom itself; an image is width and height scaled by
    // zoom_percent / 100, e.g. 1000 x 600 at 150 % gives 1500 x 900.
    if (g_viewer.pdf_view_active) {
        pdf_view_content_size(static_cast<uint32_t>(g_viewer.zoom_percent), w, h);
        return;
    }
    *w = viewer_mul_div(g_viewer.width, g_viewer.zoom_percent, 100);
    *h = viewer_mul_div(g_viewer.height, g_viewer.zoom_percent, 100);
}

// Needs a non-null image and both sides positive; the fit and point-mapping functions do nothing
// without it.
int image_shown(void) { return g_viewer.image && g_viewer.width > 0 && g_viewer.height > 0; }

// Resizes the window around the fitted image when fit mode is chosen.
void size_window_for_fit(void)
{
    RECT layout;
    viewer_get_layout(&layout);
    const ViewRect win = window_rect();
    const ViewRect work = work_area();
    // over_w and over_h are how much the window exceeds the layout, so the work area minus this
    // overhead is the largest layout the screen allows.
    const int over_w = view_rect_width(win) - (layout.right - layout.left);
    const int over_h = view_rect_height(win) - (layout.bottom - layout.top);
    int fit_w = 0, fit_h = 0;
    // The image is fitted into that largest layout, which is at least 1 x 1 so that a tiny work
    // area still gives a valid request.
    viewer_fit_size_keep_aspect(std::max(view_rect_width(work) - over_w, 1), std::max(view_rect_height(work) - over_h, 1),
                                &fit_w, &fit_h);
    // Overhead plus the fitted image, widened to the tool bar's minimum width, made at least 80
    // scaled pixels or the panel height tall, then limited to the work area; e.g. a 300-wide fit
    // with a 520 minimum client width becomes 520 plus overhead.
    const int width = std::min(view_rect_width(work), over_w + std::max(fit_w, viewer_min_client_width()));
    const int height =
        std::min(view_rect_height(work), over_h + std::max(fit_h, std::max(scaled(80), panel_height())));
    // Bars go before the move; a fitted image needs none.
    viewer_hide_scrollbars();
    // The rectangle from viewer_place_in_work_area is applied only when it differs from the
    // current one.
    move_window(win, viewer_place_in_work_area(win, width, height, work), 0);
}

// A new image at 100 %: kept when the image area holds it in both
// directions, else fitted.
void show_at_100_or_fit(void)
{
    RECT area;
    viewer_get_image_area(&area);
    // The comparison is made in 64 bits, so a large image width cannot wrap; an equal size counts
    // as fitting.
    if (area.right - area.left >= static_cast<int64_t>(g_viewer.width) &&
        area.bottom - area.top >= static_cast<int64_t>(g_viewer.height)) {
        viewer_layout_scrollbars();
        viewer_update_status_bar();
    } else {
        // Computing the fit zoom also lays out the bars and refreshes the status bar, which the
        // other branch does by hand.
        g_viewer.fit_mode = 1;
        viewer_compute_fit_zoom();
    }
}

// Places one bar and gives it a range of 0..content − 1 and a page of the visible length, keeping
// the stored offset; hiding a bar resets its offset to 0. The offset is read back because the bar
// clamps it to max − page + 1: content 1000 with page 400 allows 0..600.
void set_bar(HWND bar, int visible, int x, int y, int w, int h, int content, int page, int* offset)
{
    if (!visible) {
        ShowWindow(bar, SW_HIDE);
        *offset = 0;
        return;
    }
    MoveWindow(bar, x, y, w, h, TRUE);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // Content 0 gives the range 0..0 instead of 0..−1.
    info.nMax = std::max(content - 1, 0);
    info.nPage = static_cast<UINT>(page);
    info.nPos = *offset;
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    ShowWindow(bar, SW_SHOWNA);
    *offset = GetScrollPos(bar, SB_CTL);
}

// The square where both bars meet: a plain control in the button-face
// colour, so the corner is painted although it belongs to neither bar nor
// to the image area.
HWND g_scroll_corner;

// Creates the corner control on demand. A stale handle is dropped first, one that is no longer a
// window or not a child of the current main window, so a new main window gets a fresh corner.
void place_scroll_corner(int visible, int x, int y, int w, int h)
{
    HWND main = g_viewer.main_window;
    if (g_scroll_corner && (!IsWindow(g_scroll_corner) || GetParent(g_scroll_corner) != main))
        g_scroll_corner = nullptr;
    if (!visible) {
        if (g_scroll_corner)
            ShowWindow(g_scroll_corner, SW_HIDE);
        return;
    }
    // Created hidden and at zero size; if creation fails, no corner is drawn.
    if (!g_scroll_corner)
        g_scroll_corner = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 0, 0, main, nullptr,
                                          g_viewer.instance, nullptr);
    if (g_scroll_corner) {
        MoveWindow(g_scroll_corner, x, y, w, h, TRUE);
        ShowWindow(g_scroll_corner, SW_SHOWNA);
    }
}

// Sets a visible bar's position without redraw; the accepted value, or 0 for a hidden bar.
int place_thumb(HWND bar, int position)
{
    if (!bar || !viewer_is_window_visible(bar))
        return 0;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(bar, SB_CTL, &info, FALSE);
    return GetScrollPos(bar, SB_CTL);
}

}  // namespace

// Also zeroes both offsets, so a following fit starts at the top-left; viewer_layout_scrollbars
// shows the bars again where they are needed.
void viewer_hide_scrollbars(void)
{
    if (g_viewer.hscroll)
        ShowWindow(g_viewer.hscroll, SW_HIDE);
    if (g_viewer.vscroll)
        ShowWindow(g_viewer.vscroll, SW_HIDE);
    place_scroll_corner(0, 0, 0, 0, 0);
    g_viewer.scroll_x = g_viewer.scroll_y = 0;
}

int viewer_is_window_visible(HWND window)
{
    return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void viewer_get_layout(RECT* rect)
{
    RECT client = {};
    if (g_viewer.main_window)
        GetClientRect(g_viewer.main_window, &client);
    // The open drawing panel takes a column 206 scaled pixels wide at the left.
    rect->left = g_viewer.drawing_panel ? scaled(206) : 0;
    rect->top = ui_compact_menu_height(g_viewer.menubar) +
                (viewer_is_window_visible(g_viewer.tool_bar) ? window_height(g_viewer.tool_bar) : 0);
    rect->right = client.right;
    rect->bottom = client.bottom - (viewer_is_window_visible(g_viewer.status_bar) ? window_height(g_viewer.status_bar) : 0);
    // Both sides are kept from crossing, so a tiny client area gives an empty rectangle instead of
    // an inverted one.
    rect->bottom = std::max(rect->bottom, rect->top);
    rect->right = std::max(rect->right, rect->left);
}

void viewer_get_image_area(RECT* rect)
{
    viewer_get_layout(rect);
    // Bar sizes come from the system metrics that viewer_layout_scrollbars also uses to place the
    // bars.
    if (viewer_is_window_visible(g_viewer.vscroll))
        rect->right -= GetSystemMetrics(SM_CXVSCROLL);
    if (viewer_is_window_visible(g_viewer.hscroll))
        rect->bottom -= GetSystemMetrics(SM_CYHSCROLL);
    rect->right = std::max(rect->right, rect->left);
    rect->bottom = std::max(rect->bottom, rect->top);
}

// Outside fit mode, 0, 0 is passed instead of the stored fit size.
void viewer_get_image_rect(RECT* rect)
{
    RECT area;
    viewer_get_image_area(&area);
    const int fit = g_viewer.fit_mode != 0;
    *rect = viewer_win_rect(viewer_display_rect(viewer_view_rect(area), static_cast<int>(g_viewer.width),
                                                static_cast<int>(g_viewer.height), g_viewer.zoom_percent,
                                                fit ? g_viewer.fit_width : 0, fit ? g_viewer.fit_height : 0,
                                                g_viewer.scroll_x, g_viewer.scroll_y));
}

void viewer_fit_size_keep_aspect(int avail_w, int avail_h, int* w, int* h)
{
    // Forwards to the rule with the current image's width and height.
    viewer_fit_size_keep_aspect(static_cast<int>(g_viewer.width), static_cast<int>(g_viewer.height), avail_w, avail_h,
                                w, h);
}

void viewer_compute_fit_zoom(void)
{
    if (!image_shown() || !g_viewer.fit_mode)
        return;
    RECT layout;
    int zoom;
    // The PDF view fits the page width: the layout width minus a vertical bar, minus 24, as a
    // percentage of the page width; e.g. 1224 available and a 600-wide page give (1224 − 24) × 100
    // / 600 = 200, clamped to 100.
    if (g_viewer.pdf_view_active) {
        viewer_get_layout(&layout);
        const int available = (layout.right - layout.left) - GetSystemMetrics(SM_CXVSCROLL);
        const int64_t page_width = pdf_view_page_width();
        // Without a page width the zoom is 100. Below 25 available pixels the formula would give
        // zero or less, so 100 / page_width is used, which is 0 for wider pages and becomes 1
        // after the clamp.
        if (page_width <= 0)
            zoom = 100;
        else if (available < 25)
            zoom = static_cast<int>(100 / page_width);
        else
            zoom = static_cast<int>((static_cast<int64_t>(available) - 24) * 100 / page_width);
    } else {
        // Bars are hidden first, so the layout measured next is the whole area; a fitted image
        // needs no bars.
        viewer_hide_scrollbars();
        viewer_get_layout(&layout);
        // An empty layout leaves the zoom and the fit size unchanged.
        if (layout.right <= layout.left || layout.bottom <= layout.top)
            return;
        viewer_fit_size_keep_aspect(layout.right - layout.left, layout.bottom - layout.top, &g_viewer.fit_width,
                                    &g_viewer.fit_height);
        zoom = viewer_fit_zoom(g_viewer.fit_width, static_cast<int>(g_viewer.width));
    }
    // Fit never enlarges: whatever either branch computed is limited to 1..100.
    g_viewer.zoom_percent = std::clamp(zoom, 1, 100);
    viewer_layout_scrollbars();
    viewer_update_status_bar();
}

void viewer_set_zoom(int percent, int fit)
{
    percent = viewer_clamp_zoom(percent);
    if (g_viewer.pdf_view_active) {
        // The page at the current top offset is noted before the zoom changes, so the view can
        // return to that page's top afterwards.
        const uint32_t top_page = pdf_view_page_at(g_viewer.scroll_y);
        g_viewer.fit_mode = fit;
        g_viewer.zoom_percent = percent;
        g_viewer.fit_width = g_viewer.fit_height = 0;
        if (fit) {
            viewer_compute_fit_zoom();
        } else {
            viewer_fit_window_to_zoom();
            viewer_layout_scrollbars();
        }
        // The horizontal offset resets. The vertical offset becomes the noted page's top at the
        // new zoom, limited to 0..INT32_MAX, and the second layout lets the bar clamp it.
        g_viewer.scroll_x = 0;
        // The view measures its pages at the zoom it was last asked about.
        int content_w = 0, content_h = 0;
        pdf_view_content_size(static_cast<uint32_t>(g_viewer.zoom_percent), &content_w, &content_h);
        g_viewer.scroll_y = static_cast<int>(std::clamp<int64_t>(pdf_view_page_top(top_page), 0, INT32_MAX));
        viewer_layout_scrollbars();
    } else {
        g_viewer.fit_mode = fit;
        g_viewer.zoom_percent = percent;
        // An image restarts at the top-left after any zoom change.
        g_viewer.scroll_x = g_viewer.scroll_y = 0;
        if (fit) {
            // Only a restored window is resized around the fitted image; otherwise only the zoom
            // is fitted.
            if (image_shown() && window_is_sized_freely())
                size_window_for_fit();
            viewer_compute_fit_zoom();
        } else {
            // A cleared fit size makes the image rect and later layouts follow the explicit zoom.
            g_viewer.fit_width = g_viewer.fit_height = 0;
            viewer_fit_window_to_zoom();
            viewer_layout_scrollbars();
        }
    }
    viewer_update_status_bar();
    InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

void viewer_fit_window_to_image(void)
{
    HWND window = g_viewer.main_window;
    g_viewer.scroll_x = g_viewer.scroll_y = 0;
    // Full screen keeps the window as it is: the image shows at 100 % when the area holds it, else
    // fitted.
    if (g_viewer.fullscreen) {
        g_viewer.zoom_percent = 100;
        g_viewer.fit_mode = 0;
        g_viewer.fit_width = g_viewer.fit_height = 0;
        viewer_hide_scrollbars();
        show_at_100_or_fit();
        return;
    }
    // A maximised or minimised window is restored first, so the rectangles read next belong to a
    // resizable window.
    if (IsZoomed(window) || IsIconic(window))
        ShowWindow(window, SW_RESTORE);

    RECT area;
    viewer_get_image_area(&area);
    NewImageSizing in = {};
    in.window = window_rect();
    in.work = work_area();
    in.image_area_w = area.right - area.left;
    in.image_area_h = area.bottom - area.top;
    in.image_w = static_cast<int>(g_viewer.width);
    in.image_h = static_cast<int>(g_viewer.height);
    // A minimum window size of 780 x 240 scaled pixels goes to the sizing rule.
    in.min_window_w = scaled(780);
    in.min_window_h = scaled(240);
    in.panel_h = panel_height();
    // The rule decides between 100 % and fit and gives the window rectangle; for fit it also gives
    // the fit size and the zoom.
    const NewImageLayout out = viewer_size_for_new_image(&in);
    if (out.fit) {
        move_window(in.window, out.window, 1);
        g_viewer.fit_width = out.fit_w;
        g_viewer.fit_height = out.fit_h;
        g_viewer.fit_mode = 1;
        g_viewer.zoom_percent = out.zoom;
        // Hiding before the layout clears the old offsets.
        viewer_hide_scrollbars();
        viewer_layout_scrollbars();
        viewer_update_status_bar();
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    // Otherwise the image starts at 100 %; after the move, show_at_100_or_fit still switches to
    // fit when the resized image area is too small.
    g_viewer.zoom_percent = 100;
    g_viewer.fit_mode = 0;
    g_viewer.fit_width = g_viewer.fit_height = 0;
    move_window(in.window, out.window, 0);
    show_at_100_or_fit();
}

void viewer_fit_window_to_zoom(void)
{
    // Skipped in fit mode and for full screen, maximised or minimised windows, so the zoom then
    // changes only the image.
    if (!image_shown() || g_viewer.fit_mode || !window_is_sized_freely())
        return;
    RECT layout;
    viewer_get_layout(&layout);
    ZoomSizing in = {};
    in.window = window_rect();
    in.work = work_area();
    in.layout_w = layout.right - layout.left;
    in.layout_h = layout.bottom - layout.top;
    zoomed_content_size(&in.display_w, &in.display_h);
    in.min_client_w = viewer_min_client_width();
    // The image area must be at least 80 scaled pixels or the drawing panel height tall.
    in.min_area_h = std::max(scaled(80), panel_height());
    in.vscroll_w = GetSystemMetrics(SM_CXVSCROLL);
    in.hscroll_h = GetSystemMetrics(SM_CYHSCROLL);
    // The rule gets the zoomed content and both bar sizes; its rectangle is applied only when it
    // differs from the current one.
    move_window(in.window, viewer_size_for_zoom(&in), 0);
}

int viewer_min_client_width(void)
{
    int right = 0;
    if (g_viewer.tool_bar) {
        const int count = static_cast<int>(SendMessageW(g_viewer.tool_bar, TB_BUTTONCOUNT, 0, 0));
        // Searches from the last button back for the first one whose rectangle can be read; its
        // right edge is where the tool bar ends.
        for (int i = count - 1; i >= 0; --i) {
            RECT r;
            if (SendMessageW(g_viewer.tool_bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) {
                right = r.right;
                break;
            }
        }
    }
    // A sum of fixed widths (347 before scaling) is a floor for a missing or narrower tool bar,
    // and 6 scaled pixels are added on top.
    return std::max(right, scaled(52 + 78 + 43 + 68 + 58 + 48)) + scaled(6);
}

// 465 pixels at 96 dpi, scaled with integer division, e.g. 465 × 144 / 96 = 697 at 144 dpi.
int viewer_paint_panel_height(int dpi) { return g_viewer.drawing_panel ? 465 * dpi / 96 : 0; }

void viewer_layout_scrollbars(void)
{
    // Nothing is laid out until both bar controls exist.
    if (!g_viewer.hscroll || !g_viewer.vscroll)
        return;
    RECT layout;
    viewer_get_layout(&layout);
    const int w = layout.right - layout.left, h = layout.bottom - layout.top;
    int content_w = 0, content_h = 0;
    // Content is measured only outside fit mode or in the PDF view; a fitted image has content 0,
    // so it gets no bars.
    if (image_shown() && (!g_viewer.fit_mode || g_viewer.pdf_view_active))
        zoomed_content_size(&content_w, &content_h);
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The rule decides which bars show and how long each visible length stays once the other bar
    // takes its strip.
    const ScrollbarNeed need = viewer_scrollbar_need(w, h, content_w, content_h, cx, cy);
    // Each bar spans only the visible length, so the corner where both meet
    // stays free and neither bar hides the other's arrow button.
    set_bar(g_viewer.hscroll, need.horizontal, layout.left, layout.bottom - cy, need.view_w, cy, content_w,
            need.view_w, &g_viewer.scroll_x);
    set_bar(g_viewer.vscroll, need.vertical, layout.right - cx, layout.top, cx, need.view_h, content_h, need.view_h,
            &g_viewer.scroll_y);
    // The corner square shows only when both bars do.
    place_scroll_corner(need.horizontal && need.vertical, layout.right - cx, layout.bottom - cy, cx, cy);
}

void viewer_scroll(HWND bar, int horizontal, int code)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    // A bar whose info cannot be read is left alone.
    if (!GetScrollInfo(bar, SB_CTL, &info))
        return;
    int target = 0;
    // Line steps are 32 scaled pixels; codes above SB_BOTTOM, such as SB_ENDSCROLL, return 0 and
    // change nothing.
    if (!viewer_scroll_target(code, info.nPos, info.nTrackPos, info.nMin, info.nMax, static_cast<int>(info.nPage),
                              scaled(32), &target))
        return;
    SCROLLINFO set = {};
    set.cbSize = sizeof set;
    set.fMask = SIF_POS;
    set.nPos = target;
    SetScrollInfo(bar, SB_CTL, &set, TRUE);
    // The bar's clamped position, not the requested target, becomes the offset.
    const int accepted = GetScrollPos(bar, SB_CTL);
    if (horizontal)
        g_viewer.scroll_x = accepted;
    else
        g_viewer.scroll_y = accepted;
    // The PDF view's status bar depends on the vertical offset, so it is refreshed on each scroll.
    if (g_viewer.pdf_view_active)
        viewer_update_status_bar();
    InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

void viewer_set_scroll_pos(int x, int y)
{
    const int new_x = place_thumb(g_viewer.hscroll, x);
    const int new_y = place_thumb(g_viewer.vscroll, y);
    // No repaint happens when neither clamped position differs from the stored one; a hidden bar
    // yields 0.
    const int moved_x = new_x != g_viewer.scroll_x, moved_y = new_y != g_viewer.scroll_y;
    if (!moved_x && !moved_y)
        return;
    g_viewer.scroll_x = new_x;
    g_viewer.scroll_y = new_y;
    if (g_viewer.pdf_view_active)
        viewer_update_status_bar();
    // Only a bar that moved is repainted, with erase, because its thumb was placed without redraw.
    if (moved_x && g_viewer.hscroll)
        InvalidateRect(g_viewer.hscroll, nullptr, TRUE);
    if (moved_y && g_viewer.vscroll)
        InvalidateRect(g_viewer.vscroll, nullptr, TRUE);
    InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

int viewer_point_to_image(POINT point, POINT* pixel, int clamp)
{
    if (!image_shown())
        return 0;
    RECT display;
    viewer_get_image_rect(&display);
    int x = 0, y = 0;
    // The point is mapped through the drawn image rect, so scrolling and zoom are accounted for.
    if (!viewer_point_to_pixel(viewer_view_rect(display), static_cast<int>(g_viewer.width),
                               static_cast<int>(g_viewer.height), point.x, point.y, clamp, &x, &y))
        return 0;
    pixel->x = x;
    pixel->y = y;
    return 1;
}

int viewer_window_to_image_point(POINT point, POINT* pixel, int clamp)
{
    if (!image_shown())
        return 0;
    RECT area;
    viewer_get_image_area(&area);
    if (area.right <= area.left || area.bottom <= area.top)
        return 0;
    // With clamp, a point outside the image area moves to the nearest pixel inside it; without
    // clamp, the point is rejected.
    if (clamp) {
        point.x = std::clamp(point.x, area.left, area.right - 1);
        point.y = std::clamp(point.y, area.top, area.bottom - 1);
    } else if (point.x < area.left || point.x >= area.right || point.y < area.top || point.y >= area.bottom) {
        return 0;
    }
    if (!viewer_point_to_image(point, pixel, clamp))
        return 0;
    // The final limit catches points on the image rect's right or bottom edge, which map to width
    // or height.
    pixel->x = std::min<LONG>(pixel->x, static_cast<LONG>(g_viewer.width) - 1);
    pixel->y = std::min<LONG>(pixel->y, static_cast<LONG>(g_viewer.height) - 1);
    return 1;
}
