/*
 * Moves a freshly loaded image into the global viewer state and tears down the one shown before.
 * viewer_commit_image first resolves the incoming path to a full path, then calls
 * viewer_close_image and copies the record's image, bytes and animation pointers into g_viewer. It
 * then fits the window, may start the continuous PDF view and may centre the window, and finally
 * refreshes title, status bar, commands and painting. viewer_close_image advances
 * g_viewer.generation and resets the document fields but does not touch zoom or scroll offsets.
 * The timer helpers do nothing while there is no main window.
 */
#include "viewer/viewer_document.h"

#include <cwchar>

#include "core/settings.h"
#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "image/image_gdiplus.h"
#include "viewer/pdf_view.h"

namespace {

void kill_timer(UINT_PTR id)
{
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, id);
}

int set_timer(UINT_PTR id, UINT ms)
{
    // Gives 1 only when a main window exists and SetTimer accepted the id; the callers shown here
    // ignore the result.
    return g_viewer.main_window && SetTimer(g_viewer.main_window, id, ms, nullptr) != 0;
}

// Centres the window on the work area of its monitor, keeping size,
// z-order and activation. The custom frame has no insets, so the window
// rectangle is the visible one.
void center_window(HWND window)
{
    RECT rect;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (!GetWindowRect(window, &rect) || !monitor || !GetMonitorInfoW(monitor, &info))
        return;
    const RECT& work = info.rcWork;
    // Example: a work area 1920 wide and a window 800 wide give x = (1920 - 800) / 2 = 560. A
    // window larger than the work area gives a negative offset, which the clamps below raise so
    // the top-left corner stays on the work area.
    int x = work.left + ((work.right - work.left) - (rect.right - rect.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (rect.bottom - rect.top)) / 2;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void viewer_copy_path(wchar_t* out, const wchar_t* path)
{
    // wcsnlen stops at FILE_PATH_CAPACITY - 1, so a longer path is cut and the terminator always
    // fits at out[length]. wmemmove keeps the copy correct when out and path overlap.
    const size_t length = wcsnlen(path, FILE_PATH_CAPACITY - 1);
    wmemmove(out, path, length);
    out[length] = 0;
}

int viewer_begin_continuous_pdf(uint32_t page, int report)
{
    if (pdf_view_begin(g_viewer.main_window, g_viewer.instance, static_cast<uint32_t>(g_viewer.pdf_dpi), g_viewer.image,
                       page)) {
        g_viewer.pdf_view_active = 1;
        set_timer(VIEWER_TIMER_PDF_VIEW, kPdfViewTimerMs);
        // fit_mode is set before the fit zoom is computed, and scroll_y is taken from the page's
        // top only after that and before the scroll bars are laid out from it.
        g_viewer.fit_mode = 1;
        viewer_compute_fit_zoom();
        g_viewer.scroll_y = static_cast<int32_t>(pdf_view_page_top(page));
        viewer_layout_scrollbars();
        return 1;
    }
    // With report 0 a failure is silent, and the caller keeps the single-page view.
    if (report)
        ui_message_box_tr(g_viewer.main_window,
                          L"Fortlaufende PDF-Ansicht nicht möglich. Die Einzelansicht bleibt verfügbar.",
                          viewer_app_title(), MB_OK | MB_ICONINFORMATION);
    return 0;
}

void viewer_commit_image(const ViewerCommit& c)
{
    // First of all the path: it may be g_viewer.path itself, which closing
    // the previous document empties.
    wchar_t full[FILE_PATH_CAPACITY];
    // GetFullPathNameW returns 0 on failure, or the size it needs when the buffer is too small; in
    // both cases the path is kept as given.
    const DWORD length = GetFullPathNameW(c.path, FILE_PATH_CAPACITY, full, nullptr);
    if (length == 0 || length >= FILE_PATH_CAPACITY)
        viewer_copy_path(full, c.path);

    viewer_close_image();

    g_viewer.gif_frames = c.gif_frames;
    g_viewer.avif_animation = c.avif_animation;
    g_viewer.webp_animation = c.webp_animation;
    g_viewer.frame_delay_ms = c.first_delay_ms;
    g_viewer.counter_frequency = c.counter_frequency;
    g_viewer.load_start_ticks = c.load_start_ticks;
    // A load time is only measured when the loader supplied a positive counter frequency along
    // with its start ticks.
    g_viewer.load_time_pending = c.counter_frequency > 0;
    // This relies on the animation pointers just stored; the timer's first period is the first
    // frame's delay.
    if (viewer_has_animation())
        set_timer(VIEWER_TIMER_ANIMATION, c.first_delay_ms);

    g_viewer.doc_kind = c.kind;
    g_viewer.page_index = c.page;
    g_viewer.image = c.image;
    // The image is tagged with the generation that viewer_close_image just advanced.
    // viewer_external compares the two values to tell whether the file is still unchanged.
    g_viewer.loaded_generation = g_viewer.generation;
    g_viewer.source_bytes = c.source_bytes;
    g_viewer.width = c.width;
    g_viewer.height = c.height;
    g_viewer.page_count = c.page_count;
    viewer_copy_path(g_viewer.path, full);

    viewer_fit_window_to_image();

    // pdf_view_declined blocks the automatic start. report 1 shows the information message if the
    // continuous view cannot begin.
    if (c.kind == VIEWER_DOC_PDF && !g_viewer.pdf_view_declined && settings_read_catalog(SETTING_PDF_CONTINUOUS))
        viewer_begin_continuous_pdf(c.page, 1);

    HWND window = g_viewer.main_window;
    // Only a normal, restored window is centred; full-screen, minimised and maximised windows are
    // left where they are.
    if (window && !g_viewer.fullscreen && !IsIconic(window) && !IsZoomed(window) &&
        settings_read_catalog(SETTING_CENTER_VIEWER_WINDOW))
        center_window(window);

    g_viewer.capture_path[0] = 0;
    viewer_update_title(g_viewer.path);
    viewer_update_status_bar();
    viewer_update_command_states();
    if (window) {
        InvalidateRect(window, nullptr, TRUE);
        // The frame is redrawn and painted at once only when the window can be seen; a hidden or
        // minimised window just keeps the invalidation.
        if (IsWindowVisible(window) && !IsIconic(window)) {
            RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_INVALIDATE);
            UpdateWindow(window);
        }
    }
}

void viewer_close_image(void)
{
    pdf_view_reset();
    g_viewer.pdf_view_active = 0;
    kill_timer(VIEWER_TIMER_PDF_VIEW);
    // A rename that suspended the view can no longer restart it.
    g_viewer.pdf_reload_pending = 0;
    g_viewer.smooth_pan_state = -1;
    // Advancing generation makes loaded_generation stale until the next commit, so anything that
    // compares the two treats the closed document as changed.
    g_viewer.generation += 1;
    viewer_hq_bitmap_drop();
    kill_timer(VIEWER_TIMER_HQ_POLL);
    g_viewer.pdf_wheel_remainder = 0;
    viewer_backbuffer_free();
    edit_draw_drop_working_copy();
    viewer_stop_animation();
    g_viewer.load_time_pending = 0;
    g_viewer.load_time_ms = -1.0;
    // The image and the byte reference are released and set to null, so no later code reaches the
    // released objects.
    image_dispose(g_viewer.image);
    g_viewer.image = nullptr;
    image_bytes_release(g_viewer.source_bytes);
    g_viewer.source_bytes = nullptr;
    edit_undo_clear(&g_viewer.undo);
    edit_undo_clear(&g_viewer.redo);
    // The document falls back to an empty image kind with no pages and zero size, and the
    // selection is cleared completely, so no drag or edge grab carries over to the next image.
    g_viewer.doc_kind = VIEWER_DOC_IMAGE;
    g_viewer.page_index = 0;
    g_viewer.page_count = 0;
    g_viewer.width = 0;
    g_viewer.height = 0;
    g_viewer.fit_width = 0;
    g_viewer.fit_height = 0;
    ViewSelection& s = g_viewer.selection;
    s.edge_flags = 0;
    s.moving = 0;
    s.selecting = 0;
    s.active = 0;
    s.rect = RECT{};
    // The path is emptied here, which is why viewer_commit_image copies its path before calling
    // this.
    g_viewer.path[0] = 0;
}

