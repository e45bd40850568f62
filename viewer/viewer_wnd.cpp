/*
 * Runs the main window's message procedure, sending each message to a small handler here or to the
 * viewer modules, and keeps the window's lifetime tied to the thumbnail browser and the video
 * window. WM_CREATE builds the menus, tool bar, status bar, scroll bars and menu bar, storing each
 * handle in g_viewer. WM_SIZE lays them out from the top down and then refits the image or its
 * scroll bars. Closing hides the viewer while a companion window lives. WM_DESTROY stops workers
 * within one shared time budget, releases resources and posts quit.
 */
#include "viewer/viewer_wnd.h"

#include <commctrl.h>
#include <shellapi.h>

#include "catalog/catalog.h"
#include "core/file_drive_names.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/ui_compact_menu.h"
#include "core/ui_dpi.h"
#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "edit/edit_paint_panel.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_hover.h"
#include "thumbs/thumbs_pool.h"
#include "video/video_window.h"
#include "viewer/capture.h"
#include "viewer/key_router.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_keys.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_layout_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_menubar.h"
#include "viewer/viewer_menus.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"
#include "viewer/viewer_toolbar.h"

namespace {

// What the image area looked like at the last WM_SIZE before minimising, so
// that coming back with nothing changed keeps the fitted frame as it was.
struct SizeMemory {
    // Set on SIZE_MINIMIZED, then read and cleared by the next WM_SIZE that is not a minimise.
    int minimised;
    // Together with generation this identifies the shown image, so a new image or a changed
    // generation counts as a change even at the same size.
    Gdiplus::GpImage* image;
    uint64_t generation;
    int client_w, client_h;
    RECT area;
};

SizeMemory g_size_memory;

int scaled(int n) { return ui_scale_by_screen_dpi(n); }

// FALSE asks for no erase; the window procedure also answers WM_ERASEBKGND with 1.
void invalidate(void) { InvalidateRect(g_viewer.main_window, nullptr, FALSE); }

HWND create_scrollbar(HWND window, DWORD direction)
{
    // Created without WS_VISIBLE; viewer_layout_scrollbars later shows, places and sizes them.
    return CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | direction, 0, 0, 0, 0, window, nullptr,
                           g_viewer.instance, nullptr);
}

LRESULT on_create(HWND window)
{
    g_viewer.smooth_pan = settings_read_catalog(SETTING_SMOOTH_PAN) != 0;
    g_viewer.resample_mode = static_cast<int32_t>(settings_read_catalog(SETTING_DISPLAY_RESAMPLE_MODE));
    g_viewer.main_window = window;
    // The DPI that ui_scale_by_cached_dpi scales by: the window's own.
    HDC dc = GetDC(window);
    // When GetDC fails the DPI falls back to 96, the unscaled value.
    g_viewer.dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc)
        ReleaseDC(window, dc);
    // A zero zoom is taken as not yet set and becomes 100 percent.
    if (!g_viewer.zoom_percent)
        g_viewer.zoom_percent = 100;

    g_viewer.menu = viewer_build_menus(g_viewer.popup_menus);
    // Returning -1 from WM_CREATE makes window creation fail. Only the menus and the menu bar are
    // required; a missing tool bar, status bar or scroll bar leaves a null handle that later code
    // checks for.
    if (!g_viewer.menu)
        return -1;
    g_viewer.tool_bar = viewer_create_toolbar(window);
    g_viewer.status_bar = viewer_create_status_bar(window);
    g_viewer.hscroll = create_scrollbar(window, SBS_HORZ);
    g_viewer.vscroll = create_scrollbar(window, SBS_VERT);
    g_viewer.menubar = viewer_menubar_create(window, g_viewer.menu);
    if (!g_viewer.menubar)
        return -1;

    DragAcceptFiles(window, TRUE);
    // Registers for WM_CLIPBOARDUPDATE, which refreshes the command states; on_destroy removes the
    // listener.
    AddClipboardFormatListener(window);
    // Initial enabled states and status text, set once all the child windows exist.
    viewer_update_command_states();
    viewer_update_status_bar();
    return 0;
}

void remember_size(int client_w, int client_h)
{
    g_size_memory.image = g_viewer.image;
    g_size_memory.generation = g_viewer.generation;
    g_size_memory.client_w = client_w;
    g_size_memory.client_h = client_h;
    viewer_get_image_area(&g_size_memory.area);
}

// All five must match: the same image object, the same generation, the same client size and the
// same image area, which also depends on which scroll bars are shown.
int unchanged_since_minimised(int client_w, int client_h)
{
    RECT area;
    viewer_get_image_area(&area);
    return g_size_memory.image == g_viewer.image && g_size_memory.generation == g_viewer.generation &&
           g_size_memory.client_w == client_w && g_size_memory.client_h == client_h && EqualRect(&area, &g_size_memory.area);
}

void on_size(HWND window, WPARAM kind, int width, int height)
{
    // Minimising only records the fact; the layout is left alone, so the minimised size never
    // drives a refit of the zoom.
    if (kind == SIZE_MINIMIZED) {
        g_size_memory.minimised = 1;
        return;
    }
    const int restored = g_size_memory.minimised;
    g_size_memory.minimised = 0;
    // A status bar resizes itself to its parent on WM_SIZE, so zero parameters are enough.
    if (g_viewer.status_bar)
        SendMessageW(g_viewer.status_bar, WM_SIZE, 0, 0);
    // Order matters: the menu bar first, then the tool bar placed at the menu bar's height, then
    // the status parts, then the drawing panel, which is placed from the layout the bars leave.
    viewer_layout_menubar(width);
    if (g_viewer.tool_bar)
        MoveWindow(g_viewer.tool_bar, 0, ui_compact_menu_height(g_viewer.menubar), width, viewer_toolbar_height(),
                   TRUE);
    viewer_status_bar_set_parts(width);
    if (g_viewer.drawing_panel) {
        RECT layout;
        viewer_get_layout(&layout);
        // The panel sits at the left edge, 206 scaled pixels wide, spanning the layout from top to
        // bottom.
        MoveWindow(g_viewer.drawing_panel, 0, layout.top, scaled(206), layout.bottom - layout.top, TRUE);
    }
    // Fit mode recomputes the zoom unless this is a restore with nothing changed, which keeps the
    // fitted frame; every other case only re-lays the scroll bars.
    if (g_viewer.fit_mode && !(restored && unchanged_since_minimised(width, height)))
        viewer_compute_fit_zoom();
    else
        viewer_layout_scrollbars();
    // Stored after every size that is not a minimise, so the next restore compares against the
    // last real layout.
    remember_size(width, height);
    InvalidateRect(window, nullptr, FALSE);
}

// The hot key, its poll and a pending one-shot capture end with the window.
void stop_capture(HWND window)
{
    capture_unregister_hotkey(window);
    KillTimer(window, VIEWER_TIMER_CAPTURE);
    capture_state().armed = false;
    capture_state().one_shot = false;
}

void on_close(HWND window)
{
    // A running stroke's preview is dropped even when the close request is then ignored.
    if (edit_draw_stroke_running())
        edit_draw_discard_preview();
    // A disabled main window ignores the close; on_companion_closed applies the same test before
    // destroying.
    if (!IsWindowEnabled(window))
        return;
    if (!g_viewer.thumbs_window && !video_window_handle()) {
        DestroyWindow(window);
        return;
    }
    // The browser or the video window still lives: the viewer steps aside
    // and is destroyed when the last of them closes.
    viewer_stop_slideshow();
    viewer_leave_full_screen();
    stop_capture(window);
    viewer_clear_display();
    // The VIEWER_MSG_THUMBS_CLOSED and VIEWER_MSG_VIDEO_CLOSED messages later lead to
    // on_companion_closed, which destroys the hidden window.
    ShowWindow(window, SW_HIDE);
}

void on_companion_closed(HWND window)
{
    // Destroys only when the viewer is hidden, no companion is left and the window is enabled; a
    // visible viewer stays open when a companion closes.
    if (!IsWindowVisible(window) && !g_viewer.thumbs_window && !video_window_handle() && IsWindowEnabled(window))
        DestroyWindow(window);
}

DWORD wait_left(DWORD start)
{
    // Unsigned subtraction stays correct across the tick wrap, and once the budget is used up
    // every later wait gets 0.
    const DWORD spent = GetTickCount() - start;
    return spent >= VIEWER_SHUTDOWN_WAIT_MS ? 0 : VIEWER_SHUTDOWN_WAIT_MS - spent;
}

void destroy_child(HWND* window)
{
    // IsWindow skips a window that is already gone, and the pointer is cleared either way so later
    // checks see null.
    if (*window && IsWindow(*window))
        DestroyWindow(*window);
    *window = nullptr;
}

void on_destroy(HWND window)
{
    // One start time for all the waits: each stop gets only what is left of
    // VIEWER_SHUTDOWN_WAIT_MS, so the bounded waits together stay within that budget.
    const DWORD start = GetTickCount();
    viewer_hq_stop(wait_left(start));
    KillTimer(window, VIEWER_TIMER_PDF_VIEW);
    pdf_view_shutdown(wait_left(start));
    file_drive_cache_shutdown(wait_left(start));
    video_destroy_window();
    viewer_unhook_cbt();
    edit_draw_drop_working_copy();
    destroy_child(&g_viewer.drawing_panel);
    RemoveClipboardFormatListener(window);
    viewer_stop_slideshow();
    // The browser window goes before its thumbnail pool and hover workers are stopped and the
    // thumbnail cache shuts down.
    destroy_child(&g_viewer.thumbs_window);
    thumbs_pool_stop(wait_left(start));
    thumbs_hover_stop(wait_left(start));
    thumbcache_shutdown();
    // A scan still running after the clear would save a nearly empty catalog
    // over the file: it stops first, however long its file takes.
    catalog_stop_scan();
    catalog_shutdown();
    stop_capture(window);
    viewer_close_image();
    if (g_viewer.tool_bar_images)
        ImageList_Destroy(g_viewer.tool_bar_images);
    g_viewer.tool_bar_images = nullptr;
    // The menu is detached first when it is the window's own menu, so the window never holds a
    // destroyed menu handle.
    if (g_viewer.menu) {
        if (GetMenu(window) == g_viewer.menu)
            SetMenu(window, nullptr);
        DestroyMenu(g_viewer.menu);
    }
    g_viewer.menu = nullptr;
    for (HMENU& popup : g_viewer.popup_menus)
        popup = nullptr;
    // The child windows are destroyed with the main window; only the stored handles are nulled, so
    // checks such as viewer_toolbar_enable then do nothing.
    g_viewer.tool_bar = g_viewer.status_bar = g_viewer.hscroll = g_viewer.vscroll = g_viewer.menubar = nullptr;
    if (g_viewer.main_window == window)
        g_viewer.main_window = nullptr;
    // Ends the message loop of this thread.
    PostQuitMessage(0);
}

void on_drop_files(HDROP drop)
{
    static wchar_t path[FILE_PATH_CAPACITY];
    // Nothing opens when the drop has no usable first path.
    if (viewer_take_dropped_path(drop, path))
        viewer_open_path(path);
}

int drag_in_progress(void)
{
    const ViewSelection& s = g_viewer.selection;
    // A selection drag, move, edge resize or pan in progress blocks wheel actions, so no zoom or
    // file change happens in the middle of a drag.
    return s.selecting || s.moving || s.edge_flags || g_viewer.panning;
}

void on_mouse_wheel(WPARAM wparam)
{
    if (drag_in_progress())
        return;
    const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
    // Ctrl+wheel zooms one step per message whatever the size of the delta, in by a positive delta
    // and out by a negative one.
    if (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) {
        if (delta > 0)
            viewer_set_zoom(viewer_zoom_in_step(g_viewer.zoom_percent), 0);
        else if (delta < 0)
            viewer_set_zoom(viewer_zoom_out_step(g_viewer.zoom_percent), 0);
        return;
    }
    // Kind 2 scrolls by pixels when the PDF view is active or not in fit mode, and only while the
    // vertical bar shows; every other case falls through to the file stepping below.
    if (g_viewer.doc_kind == 2 && (g_viewer.pdf_view_active || !g_viewer.fit_mode) &&
        viewer_is_window_visible(g_viewer.vscroll)) {
        UINT lines = 3;
        // A failed query keeps the default of 3 lines.
        if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
            lines = 3;
        int step;
        // WHEEL_PAGESCROLL means one page per notch, taken from the scroll bar's page size.
        if (lines == WHEEL_PAGESCROLL) {
            SCROLLINFO info = {};
            info.cbSize = sizeof info;
            info.fMask = SIF_PAGE;
            GetScrollInfo(g_viewer.vscroll, SB_CTL, &info);
            step = static_cast<int>(info.nPage);
        } else {
            // Lines are capped at 100, each 32 scaled pixels: 3 lines at 96 DPI give 96 pixels.
            step = static_cast<int>(lines < 100 ? lines : 100) * scaled(32);
        }
        // The remainder carries partial deltas between messages, so small high-resolution wheel
        // steps add up instead of being lost.
        const int pixels = viewer_wheel_pdf_pixels(&g_viewer.pdf_wheel_remainder, delta, step);
        viewer_set_scroll_pos(g_viewer.scroll_x, g_viewer.scroll_y - pixels);
        return;
    }
    // An active PDF view never steps files, even when its scroll bar is hidden.
    if (g_viewer.pdf_view_active)
        return;
    // Positive steps move forward and negative ones back; only one of the two loops runs.
    const int steps = viewer_wheel_file_steps(&g_viewer.wheel_remainder, delta);
    for (int i = 0; i < steps; ++i)
        viewer_step_file(1);
    for (int i = 0; i > steps; --i)
        viewer_step_file(-1);
}


// 1 when the key was the window's.
int on_key_down(HWND window, WPARAM key)
{
    // Any key during a drawing stroke drops its preview; Escape is then consumed, while other keys
    // go on.
    if (edit_draw_stroke_running()) {
        edit_draw_discard_preview();
        if (key == VK_ESCAPE)
            return 1;
    }
    RECT canvas;
    // Enter or Escape with the drawing panel open and a canvas rectangle present reset the drawing
    // and are consumed.
    if ((key == VK_RETURN || key == VK_ESCAPE) && g_viewer.drawing_panel && edit_draw_canvas_rect(&canvas)) {
        edit_draw_reset();
        return 1;
    }
    // Key, modifiers and the PDF-view flag map to an action; unmapped keys return 0, so
    // DefWindowProc receives them.
    const MainKey action = viewer_main_key(static_cast<uint32_t>(key), viewer_key_modifiers(), g_viewer.pdf_view_active);
    switch (action.action) {
    case MAIN_KEY_COMMAND:
        viewer_on_command(window, action.arg);
        return 1;
    case MAIN_KEY_PDF_SCROLL:
        if (g_viewer.vscroll)
            viewer_scroll(g_viewer.vscroll, 0, action.arg);
        return 1;
    case MAIN_KEY_EXTERNAL:
        viewer_run_external_program(window, action.arg);
        return 1;
    case MAIN_KEY_ESCAPE:
        // Escape undoes one thing per press, in priority order: slideshow, then full screen, then
        // selection; it is consumed even when none applies.
        if (g_viewer.slideshow_running)
            viewer_stop_slideshow();
        else if (g_viewer.fullscreen)
            viewer_leave_full_screen();
        else if (g_viewer.selection.active)
            viewer_clear_selection();
        return 1;
    default:
        return 0;
    }
}

void on_timer(HWND window, UINT_PTR id)
{
    switch (id) {
    case VIEWER_TIMER_SLIDESHOW:
        if (g_viewer.slideshow_running)
            viewer_step_file(1);
        break;
    case VIEWER_TIMER_ANIMATION:
        viewer_animation_on_timer(window);
        break;
    case VIEWER_TIMER_HQ_POLL:
        viewer_hq_on_timer(window);
        break;
    case VIEWER_TIMER_PDF_VIEW:
        // Only a finished job bumps the generation, which unchanged_since_minimised compares, and
        // marks the back buffer invalid before repainting.
        if (pdf_view_collect_job()) {
            g_viewer.generation += 1;
            viewer_backbuffer_mark_invalid();
            invalidate();
        }
        break;
    case VIEWER_TIMER_CAPTURE:
        // The timer is killed before capture_run, so each arming captures once.
        KillTimer(window, VIEWER_TIMER_CAPTURE);
        capture_run();
        break;
    case VIEWER_TIMER_HOTKEY_POLL: capture_on_poll_timer(window); break;
    default:
        break;
    }
}

void on_paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ViewerPaintResult result = {};
    // A failed BeginPaint skips drawing, but viewer_paint_finish still runs with the zeroed result
    // and EndPaint's return value.
    if (dc)
        viewer_paint_frame(window, dc, &paint.rcPaint, &result);
    viewer_paint_finish(window, &result, EndPaint(window, &paint));
}

void on_language_switched(HWND window)
{
    if (g_viewer.menu)
        ui_retranslate_menu(g_viewer.menu);
    RECT client;
    GetClientRect(window, &client);
    // After retranslation the menu bar is laid out again for the client width, and every
    // translated part is refreshed before a full redraw that includes the child windows.
    viewer_layout_menubar(client.right);
    if (g_viewer.menubar)
        InvalidateRect(g_viewer.menubar, nullptr, TRUE);
    if (GetMenu(window))
        DrawMenuBar(window);
    viewer_backbuffer_mark_invalid();
    if (g_viewer.drawing_panel)
        edit_panel_show_colours();
    viewer_update_status_bar();
    thumbs_retranslate();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace

int viewer_take_dropped_path(HDROP drop, wchar_t* path)
{
    path[0] = 0;
    // The length without the terminator; a longer name would come back cut.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    // The path counts only when its length is 1 to capacity − 1 and the second query copies
    // exactly that many units; DragFinish releases the drop in every case.
    const int taken =
        length > 0 && length < FILE_PATH_CAPACITY && DragQueryFileW(drop, 0, path, FILE_PATH_CAPACITY) == length;
    DragFinish(drop);
    if (!taken)
        path[0] = 0;
    return taken;
}

LRESULT CALLBACK viewer_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: return on_create(window);
    // LOWORD and HIWORD of lparam carry the new client width and height.
    case WM_SIZE: on_size(window, wparam, LOWORD(lparam), HIWORD(lparam)); return 0;
    case WM_PAINT: on_paint(window); return 0;
    // Returning 1 marks the background as erased, so all drawing is left to WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
        // Commands that viewer_on_command does not handle go on to DefWindowProc.
        if (viewer_on_command(window, LOWORD(wparam)))
            return 0;
        break;
    case WM_KEYDOWN:
        if (on_key_down(window, wparam))
            return 0;
        break;
    case WM_MOUSEWHEEL: on_mouse_wheel(wparam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_SETCURSOR:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: {
        LRESULT result = 0;
        // viewer_on_mouse decides both whether it handled the message and the value returned, such
        // as a WM_SETCURSOR result.
        if (viewer_on_mouse(window, message, wparam, lparam, &result))
            return result;
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        HWND bar = reinterpret_cast<HWND>(lparam);
        // Only the window's own scroll-bar controls are handled here; a null lparam or any other
        // control goes to DefWindowProc.
        if (bar && (bar == g_viewer.hscroll || bar == g_viewer.vscroll)) {
            viewer_scroll(bar, message == WM_HSCROLL, LOWORD(wparam));
            return 0;
        }
        break;
    }
    case WM_DROPFILES: on_drop_files(reinterpret_cast<HDROP>(wparam)); return 0;
    case WM_TIMER: on_timer(window, wparam); return 0;
    case WM_HOTKEY:
        // The capture hot key is ignored while the window is disabled.
        if (wparam == VIEWER_HOTKEY_CAPTURE && IsWindowEnabled(window))
            capture_run();
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (viewer_toolbar_on_notify(reinterpret_cast<const NMHDR*>(lparam), &result))
            return result;
        break;
    }
    case WM_MEASUREITEM:
        if (viewer_menu_measure_item(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (viewer_menu_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)))
            return TRUE;
        break;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE)
            viewer_update_command_states();
        break;
    case WM_INITMENUPOPUP: viewer_update_command_states(); break;
    case WM_MENUSELECT:
        ui_compact_menu_menu_select(g_viewer.menubar, reinterpret_cast<HMENU>(lparam), HIWORD(wparam));
        break;
    case WM_CLIPBOARDUPDATE: viewer_update_command_states(); return 0;
    case WM_DEVICECHANGE:
        // Any device change drops the cached drive names and refreshes the status bar, which shows
        // the drive.
        file_drive_cache_reset();
        viewer_update_status_bar();
        break;
    case WM_SYSCOLORCHANGE:
        // A colour change only marks the back buffer invalid, while a display change frees it
        // outright.
        viewer_backbuffer_mark_invalid();
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DISPLAYCHANGE:
        viewer_backbuffer_free();
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_CLOSE: on_close(window); return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    case FILE_DRIVE_NAMES_MESSAGE: viewer_update_status_bar(); return 0;
    case kUiMsgLanguageSwitched: on_language_switched(window); return 0;
    case VIEWER_MSG_THUMBS_CLOSED:
        // The handle is cleared only when the browser window no longer exists.
        if (!thumbs_window_exists())
            g_viewer.thumbs_window = nullptr;
        on_companion_closed(window);
        return 0;
    case VIEWER_MSG_VIDEO_CLOSED: on_companion_closed(window); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
