// Mouse messages of the main window. Each handler gathers MouseFacts from
// the live state, asks viewer/viewer_selection_rules.h what the message
// means and carries it out. Drags hold the mouse capture; the state flags
// are set only after SetCapture, so the WM_CAPTURECHANGED that ends them
// can never come from taking the capture ourselves.
#include <windows.h>
#include <windowsx.h>

#include "edit/edit_draw.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_selection_rules.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// The dimensions are cast to int32_t because the pure selection rules take signed coordinates.
int32_t image_w(void) { return static_cast<int32_t>(g_viewer.width); }
int32_t image_h(void) { return static_cast<int32_t>(g_viewer.height); }

// The signed macros keep negative coordinates, which arrive while the capture holds the mouse
// outside the client area.
POINT client_point(LPARAM lparam) { return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

void set_cursor(LPCWSTR id) { SetCursor(LoadCursorW(nullptr, id)); }

// Crop, cut and the size in the status bar follow the selection.
void refresh(HWND window)
{
    viewer_update_command_states();
    viewer_update_status_bar();
    InvalidateRect(window, nullptr, FALSE);
}

void release_capture(HWND window)
{
    // Only this window's own capture is released; a capture held by another window is left alone.
    if (GetCapture() == window)
        ReleaseCapture();
}

// The state part of the facts; enough for moves and button releases.
MouseFacts state_facts(void)
{
    const ViewSelection& s = g_viewer.selection;
    MouseFacts f = {};
    f.image_shown = g_viewer.image != nullptr;
    f.pdf_view = g_viewer.pdf_view_active;
    f.fit_mode = g_viewer.fit_mode;
    f.scroll_bar_shown = viewer_is_window_visible(g_viewer.hscroll) || viewer_is_window_visible(g_viewer.vscroll);
    f.panel_open = g_viewer.drawing_panel != nullptr;
    // Tool 0 is passed whenever the drawing panel is closed.
    f.tool = f.panel_open ? edit_draw_tool() : 0;
    f.stroke_running = edit_draw_stroke_running();
    f.selection_active = s.active;
    f.selecting = s.selecting;
    f.moving = s.moving;
    f.panning = g_viewer.panning;
    f.edge_flags = s.edge_flags;
    return f;
}

// Where the point is, for presses and the cursor.
void add_point_facts(MouseFacts* f, POINT point)
{
    // Without an image, every position fact stays 0.
    if (!f->image_shown)
        return;
    RECT area, display;
    viewer_get_image_area(&area);
    viewer_get_image_rect(&display);
    POINT pixel;
    f->in_image_area = PtInRect(&area, point);
    f->in_display = f->in_image_area && PtInRect(&display, point);
    // Presses map the point with 0 as the last argument, while moves and releases pass 1.
    f->on_image_pixel = viewer_window_to_image_point(point, &pixel, 0);
    f->on_edge = viewer_hit_test_selection_edge(point);
    f->on_canvas = f->panel_open && edit_draw_hit_test(point);
    // True only for an active selection whose rectangle contains the image pixel under the point.
    f->in_selection = g_viewer.selection.active && viewer_point_to_image(point, &pixel, 0) &&
                      viewer_selection_contains(viewer_view_rect(g_viewer.selection.rect), pixel.x, pixel.y);
}

MouseFacts facts_at(POINT point)
{
    MouseFacts f = state_facts();
    add_point_facts(&f, point);
    return f;
}

// A drawing tool pressed on an image pixel: it runs under capture, or has
// already done its work and is committed at once.
void start_drawing(HWND window, POINT point)
{
    POINT pixel;
    // A press outside the image pixels does nothing; the slideshow and the selection are left as
    // they were.
    if (!viewer_window_to_image_point(point, &pixel, 0))
        return;
    viewer_stop_slideshow();
    viewer_clear_selection();
    SetFocus(window);
    edit_draw_begin_at(g_viewer.image, g_viewer.width, g_viewer.height, pixel);
    // A tool that finished in the press itself, with no running stroke, is committed at once and
    // takes no capture.
    if (edit_draw_stroke_running())
        SetCapture(window);
    else
        edit_draw_commit();
    InvalidateRect(window, nullptr, FALSE);
}

void start_canvas_drag(HWND window, POINT point)
{
    POINT pixel;
    if (!viewer_window_to_image_point(point, &pixel, 1))
        return;
    // A layer drag that cannot start drops the preview and reports an error, and the selection and
    // slideshow stay untouched.
    if (!edit_draw_begin_layer_drag(pixel)) {
        edit_draw_discard_preview();
        edit_draw_error();
        return;
    }
    viewer_stop_slideshow();
    viewer_clear_selection();
    SetFocus(window);
    if (edit_draw_stroke_running())
        SetCapture(window);
}

void end_stroke(HWND window, POINT point)
{
    POINT pixel;
    // The last point is applied only when it maps into the image; otherwise the preview is
    // dropped. The commit and the capture release happen in both cases.
    if (viewer_window_to_image_point(point, &pixel, 1)) {
        edit_draw_apply(pixel);
        edit_draw_stop_stroke();
    } else {
        edit_draw_discard_preview();
    }
    edit_draw_commit();
    release_capture(window);
}

// A capture left over from a drag that something else ended (a new image,
// Esc) would keep every click of this thread's windows coming here.
void release_stray_capture(HWND window, const MouseFacts& f)
{
    // Only when no drag flag and no stroke remains, so a capture still in use is kept.
    if (!f.selecting && !f.moving && !f.panning && !f.edge_flags && !f.stroke_running)
        release_capture(window);
}

int on_left_down(HWND window, POINT point)
{
    const MouseFacts f = facts_at(point);
    ViewSelection& s = g_viewer.selection;
    switch (viewer_left_down_action(f)) {
    // 0 leaves the message to the caller; every other case counts as handled.
    case LEFT_DOWN_DEFAULT: return 0;
    case LEFT_DOWN_IGNORE: break;
    case LEFT_DOWN_CANVAS_DRAG: start_canvas_drag(window, point); break;
    case LEFT_DOWN_DRAW: start_drawing(window, point); break;
    case LEFT_DOWN_EDGE_DRAG:
        // The capture is taken before the flag is set, so the WM_CAPTURECHANGED from taking it
        // does not end this drag.
        SetCapture(window);
        s.edge_flags = f.on_edge;
        // The edge drag keeps the rectangle it started from.
        s.edge_start_rect = s.rect;
        viewer_set_edge_cursor(f.on_edge);
        break;
    case LEFT_DOWN_RUBBER_BAND: {
        POINT pixel;
        if (!viewer_point_to_image(point, &pixel, 1))
            break;
        SetCapture(window);
        // The old selection is dropped. Anchor and current both start on the pressed pixel, and
        // the rectangle stays empty until the first tracked move.
        s.active = 0;
        s.selecting = 1;
        s.anchor = s.current = pixel;
        s.rect = RECT{};
        set_cursor(IDC_CROSS);
        refresh(window);
        break;
    }
    case LEFT_DOWN_CLEAR_SELECTION: viewer_clear_selection(); break;
    }
    return 1;
}

int on_mouse_move(HWND window, POINT point)
{
    ViewSelection& s = g_viewer.selection;
    POINT pixel;
    // The action comes from state alone; the point is mapped to a pixel only inside the branch
    // that needs it.
    switch (viewer_mouse_move_action(state_facts())) {
    case MOUSE_MOVE_DEFAULT: return 0;
    case MOUSE_MOVE_EDGE_DRAG:
        viewer_drag_selection_edge(point);
        viewer_set_edge_cursor(s.edge_flags);
        break;
    case MOUSE_MOVE_DRAW:
        if (viewer_window_to_image_point(point, &pixel, 1))
            edit_draw_apply(pixel);
        break;
    case MOUSE_MOVE_TRACK:
        if (viewer_point_to_image(point, &pixel, 1))
            viewer_track_selection(pixel);
        set_cursor(IDC_CROSS);
        break;
    case MOUSE_MOVE_MOVE:
        if (viewer_point_to_image(point, &pixel, 1)) {
            // The rectangle moves by the pixel distance from the press, and the image size is
            // passed to the rule for bounds. The anchor and current corners are reset to the
            // result's corners.
            const ViewRect r = viewer_selection_move(viewer_view_rect(s.move_start_rect), s.move_start_pixel.x,
                                                     s.move_start_pixel.y, pixel.x, pixel.y, image_w(), image_h());
            s.rect = RECT{r.left, r.top, r.right, r.bottom};
            s.anchor = POINT{r.left, r.top};
            s.current = POINT{r.right, r.bottom};
            viewer_update_status_bar();
            InvalidateRect(window, nullptr, FALSE);
        }
        set_cursor(IDC_SIZEALL);
        break;
    case MOUSE_MOVE_PAN:
        // Example: start scroll x 100, pressed at x 300, mouse now at 260 gives scroll 140, so the
        // image follows the mouse.
        viewer_set_scroll_pos(g_viewer.pan_start_scroll_x + g_viewer.pan_start.x - point.x,
                              g_viewer.pan_start_scroll_y + g_viewer.pan_start.y - point.y);
        set_cursor(IDC_SIZEALL);
        break;
    }
    return 1;
}

int on_left_up(HWND window, POINT point)
{
    const MouseFacts f = state_facts();
    ViewSelection& s = g_viewer.selection;
    switch (viewer_left_up_action(f)) {
    case BUTTON_UP_EDGE_DRAG:
        // Command states are refreshed only when the final point changed the rectangle.
        if (viewer_drag_selection_edge(point))
            viewer_update_command_states();
        s.edge_flags = 0;
        release_capture(window);
        return 1;
    case BUTTON_UP_DRAW: end_stroke(window, point); return 1;
    case BUTTON_UP_TRACK: {
        POINT pixel;
        if (viewer_point_to_image(point, &pixel, 1))
            viewer_track_selection(pixel);
        // The last point is tracked before selecting ends, so the rectangle includes where the
        // button was released.
        s.selecting = 0;
        release_capture(window);
        refresh(window);
        return 1;
    }
    default: release_stray_capture(window, f); return 0;
    }
}

int on_right_down(HWND window, POINT point)
{
    const MouseFacts f = facts_at(point);
    ViewSelection& s = g_viewer.selection;
    switch (viewer_right_down_action(f)) {
    case RIGHT_DOWN_DEFAULT: return 0;
    case RIGHT_DOWN_IGNORE: break;
    case RIGHT_DOWN_DRAW: start_drawing(window, point); break;
    case RIGHT_DOWN_MOVE: {
        POINT pixel;
        // A press that does not map to an image pixel starts no move and takes no capture.
        if (!viewer_point_to_image(point, &pixel, 0))
            break;
        SetCapture(window);
        s.move_start_rect = s.rect;
        s.move_start_pixel = pixel;
        s.moving = 1;
        set_cursor(IDC_SIZEALL);
        break;
    }
    case RIGHT_DOWN_PAN:
        SetCapture(window);
        g_viewer.pan_start = point;
        // The scroll position at the press is the base that every pan move offsets from.
        g_viewer.pan_start_scroll_x = g_viewer.scroll_x;
        g_viewer.pan_start_scroll_y = g_viewer.scroll_y;
        g_viewer.panning = 1;
        set_cursor(IDC_SIZEALL);
        break;
    }
    return 1;
}

int on_right_up(HWND window, POINT point)
{
    const MouseFacts f = state_facts();
    switch (viewer_right_up_action(f)) {
    case BUTTON_UP_DRAW: end_stroke(window, point); return 1;
    case BUTTON_UP_END_DRAG:
        // Both drag flags are cleared, whichever of the two drags was running.
        g_viewer.selection.moving = 0;
        g_viewer.panning = 0;
        release_capture(window);
        return 1;
    default: release_stray_capture(window, f); return 0;
    }
}

int on_set_cursor(HWND window, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    // Children pass WM_SETCURSOR up first; their client area is not ours.
    if (LOWORD(lparam) != HTCLIENT || reinterpret_cast<HWND>(wparam) != window)
        return 0;
    // The cursor position is read live, because WM_SETCURSOR carries no point.
    POINT point;
    if (!GetCursorPos(&point) || !ScreenToClient(window, &point))
        return 0;
    const MouseFacts f = facts_at(point);
    const SelectionCursor cursor = viewer_cursor_for(f);
    switch (cursor) {
    case SEL_CURSOR_DEFAULT: return 0;
    case SEL_CURSOR_CROSS: set_cursor(IDC_CROSS); break;
    case SEL_CURSOR_SIZEALL: set_cursor(IDC_SIZEALL); break;
    // The edge cursor follows the edge being dragged if there is one, otherwise the edge under the
    // point.
    default: viewer_set_edge_cursor(f.edge_flags ? f.edge_flags : f.on_edge); break;
    }
    *result = TRUE;
    return 1;
}

// Capture lost or the mode cancelled: every drag ends where it is. Only a
// running stroke's preview is dropped; after a commit the placed element
// must stay movable, and releasing the capture then also lands here.
void end_drags(HWND window, int release)
{
    // Only a running stroke's preview is dropped.
    if (edit_draw_stroke_running())
        edit_draw_discard_preview();
    ViewSelection& s = g_viewer.selection;
    g_viewer.panning = 0;
    s.edge_flags = 0;
    s.moving = 0;
    s.selecting = 0;
    if (release)
        release_capture(window);
}

}  // namespace

// Returns 1 with *result set when the message was handled. WM_CANCELMODE and WM_CAPTURECHANGED
// return 0 so default processing still runs. WM_CAPTURECHANGED does not release, since the capture
// is already gone.
int viewer_on_mouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    *result = 0;
    switch (message) {
    case WM_LBUTTONDOWN: return on_left_down(window, client_point(lparam));
    case WM_LBUTTONUP: return on_left_up(window, client_point(lparam));
    case WM_RBUTTONDOWN: return on_right_down(window, client_point(lparam));
    case WM_RBUTTONUP: return on_right_up(window, client_point(lparam));
    case WM_MOUSEMOVE: return on_mouse_move(window, client_point(lparam));
    case WM_SETCURSOR: return on_set_cursor(window, wparam, lparam, result);
    case WM_CANCELMODE: end_drags(window, 1); return 0;
    case WM_CAPTURECHANGED: end_drags(window, 0); return 0;
    default: return 0;
    }
}
