// The selection's own operations: edges under a point, edge drags, the
// rubber band, clearing and select-all. Each change refreshes what depends
// on the selection: command states (crop, cut), the status bar (its size)
// and the outline, which is drawn over the cached frame on every paint.
#include "viewer/viewer_selection.h"

#include "core/ui_dpi.h"
#include "edit/edit_draw.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_selection_rules.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

void set_rect(const ViewRect& r)
{
    ViewSelection& s = g_viewer.selection;
    s.rect = RECT{r.left, r.top, r.right, r.bottom};
    s.anchor = POINT{r.left, r.top};
    s.current = POINT{r.right, r.bottom};
}

void refresh_view(void)
{
    viewer_update_status_bar();
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

void refresh(void)
{
    viewer_update_command_states();
    refresh_view();
}

// Drags arrive with every mouse move; of the selection only `active` feeds
// the command states, and gathering them queries the file and the clipboard
// and walks every menu item, so they follow only when `active` changed.
void refresh_drag(int was_active)
{
    if (g_viewer.selection.active != was_active)
        viewer_update_command_states();
    refresh_view();
}

}  // namespace

int viewer_hit_test_selection_edge(POINT point)
{
    const ViewSelection& s = g_viewer.selection;
    MouseFacts f = {};
    f.selection_active = s.active;
    f.panel_open = g_viewer.drawing_panel != nullptr;
    f.tool = f.panel_open ? edit_draw_tool() : 0;
    if (!g_viewer.image || g_viewer.pdf_view_active || !viewer_selection_edges_grabbable(f))
        return 0;
    RECT display;
    viewer_get_image_rect(&display);
    const ViewRect on_screen = viewer_selection_to_window(viewer_view_rect(s.rect), viewer_view_rect(display),
                                                          static_cast<int32_t>(g_viewer.width),
                                                          static_cast<int32_t>(g_viewer.height));
    return viewer_selection_edge_at(on_screen, point.x, point.y, viewer_selection_tolerance(ui_screen_dpi()));
}

void viewer_set_edge_cursor(int flags)
{
    LPCWSTR id = IDC_SIZENESW;
    switch (viewer_selection_edge_cursor(flags)) {
    case SEL_CURSOR_SIZEWE: id = IDC_SIZEWE; break;
    case SEL_CURSOR_SIZENS: id = IDC_SIZENS; break;
    case SEL_CURSOR_SIZENWSE: id = IDC_SIZENWSE; break;
    default: break;
    }
    SetCursor(LoadCursorW(nullptr, id));
}

int viewer_drag_selection_edge(POINT point)
{
    ViewSelection& s = g_viewer.selection;
    POINT pixel;
    if (!viewer_point_to_image(point, &pixel, 1))
        return 0;
    ViewRect dragged;
    if (!viewer_selection_drag_edge(viewer_view_rect(s.edge_start_rect), s.edge_flags, pixel.x, pixel.y,
                                    static_cast<int32_t>(g_viewer.width), static_cast<int32_t>(g_viewer.height),
                                    &dragged))
        return 0;
    const int was_active = s.active;
    set_rect(dragged);
    s.active = 1;
    refresh_drag(was_active);
    return 1;
}

void viewer_track_selection(POINT pixel)
{
    ViewSelection& s = g_viewer.selection;
    s.current = pixel;
    const ViewRect r = viewer_selection_normalise(s.anchor.x, s.anchor.y, pixel.x, pixel.y);
    s.rect = RECT{r.left, r.top, r.right, r.bottom};
    const int was_active = s.active;
    s.active = r.right > r.left && r.bottom > r.top;
    refresh_drag(was_active);
}

void viewer_clear_selection(void)
{
    g_viewer.selection = ViewSelection{};
    refresh();
}

void viewer_select_all(void)
{
    if (!g_viewer.image)
        return;
    edit_draw_discard_preview();
    if (g_viewer.main_window && GetCapture() == g_viewer.main_window)
        ReleaseCapture();
    ViewSelection& s = g_viewer.selection;
    set_rect(ViewRect{0, 0, static_cast<int>(g_viewer.width), static_cast<int>(g_viewer.height)});
    s.active = 1;
    s.edge_flags = 0;
    s.selecting = 0;
    s.moving = 0;
    refresh();
}
