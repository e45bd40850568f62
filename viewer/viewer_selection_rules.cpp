/*
 * Holds the selection's geometry and the per-message mouse decisions, with no state of its own:
 * every function works only on its arguments. The geometry side maps pixel rectangles onto the
 * display and finds the edges near a point within a DPI-scaled tolerance. It also drags edges,
 * normalises rubber-band corners and moves a rectangle inside the image. The decision side reads
 * one MouseFacts snapshot and answers with an action enum or a cursor; the caller gathers the
 * facts and carries out the answer.
 */
#include "viewer/viewer_selection_rules.h"

#include <algorithm>
#include <utility>

namespace {

// Absolute difference in 64 bits, so coordinates near both ends of the 32-bit range cannot
// overflow.
int64_t distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

int32_t viewer_selection_tolerance(int32_t dpi)
{
    // A DPI of zero or below falls back to 96; at 144 dpi, 5×144/96 = 7.5 rounds to 8.
    return viewer_mul_div(VIEWER_SELECTION_TOLERANCE, dpi > 0 ? dpi : 96, 96);
}

ViewRect viewer_selection_to_window(const ViewRect& pixels, const ViewRect& display, int32_t image_w,
                                    int32_t image_h)
{
    // An image without width or height maps to an empty rectangle, which viewer_selection_edge_at
    // then rejects.
    if (image_w <= 0 || image_h <= 0)
        return {0, 0, 0, 0};
    const int64_t dw = static_cast<int64_t>(display.right) - display.left;
    const int64_t dh = static_cast<int64_t>(display.bottom) - display.top;
    // A 100-pixel-wide image shown from window x 20 to 220 puts pixel edge 25 at 20 + 25×200/100 =
    // 70.
    return {display.left + viewer_mul_div(pixels.left, dw, image_w),
            display.top + viewer_mul_div(pixels.top, dh, image_h),
            display.left + viewer_mul_div(pixels.right, dw, image_w),
            display.top + viewer_mul_div(pixels.bottom, dh, image_h)};
}

int32_t viewer_selection_edge_at(const ViewRect& r, int32_t x, int32_t y, int32_t tolerance)
{
    // An empty or inverted rectangle has no edges to grab.
    if (r.right <= r.left || r.bottom <= r.top)
        return 0;
    // 64 bits: an edge scrolled far away lies near the ends of the 32-bit range.
    const int64_t t = tolerance;
    // An edge counts only beside the rectangle widened by t, so a point far above the left edge's
    // line does not grab it.
    const bool within_rows = y >= static_cast<int64_t>(r.top) - t && y <= static_cast<int64_t>(r.bottom) + t;
    const bool within_columns = x >= static_cast<int64_t>(r.left) - t && x <= static_cast<int64_t>(r.right) + t;
    int32_t flags = 0;
    if (within_rows && distance(x, r.left) <= t)
        flags |= SEL_EDGE_LEFT;
    if (within_rows && distance(x, r.right) <= t)
        flags |= SEL_EDGE_RIGHT;
    if (within_columns && distance(y, r.top) <= t)
        flags |= SEL_EDGE_TOP;
    if (within_columns && distance(y, r.bottom) <= t)
        flags |= SEL_EDGE_BOTTOM;
    // A narrow selection: both sides in reach, the nearer one is meant.
    if ((flags & SEL_EDGE_LEFT) && (flags & SEL_EDGE_RIGHT))
        flags &= distance(x, r.right) < distance(x, r.left) ? ~SEL_EDGE_LEFT : ~SEL_EDGE_RIGHT;
    if ((flags & SEL_EDGE_TOP) && (flags & SEL_EDGE_BOTTOM))
        flags &= distance(y, r.bottom) < distance(y, r.top) ? ~SEL_EDGE_TOP : ~SEL_EDGE_BOTTOM;
    // For r from left 100 to right 104, t 5 and x 103, both side flags are set; the right edge is
    // 1 away and the left 3, so only SEL_EDGE_RIGHT stays. A corner keeps one horizontal and one
    // vertical flag.
    return flags;
}

SelectionCursor viewer_selection_edge_cursor(int32_t flags)
{
    // Exact values are matched: LEFT|BOTTOM (9) and RIGHT|TOP (6) reach the default case.
    switch (flags) {
    case 0: return SEL_CURSOR_DEFAULT;
    case SEL_EDGE_LEFT:
    case SEL_EDGE_RIGHT: return SEL_CURSOR_SIZEWE;
    case SEL_EDGE_TOP:
    case SEL_EDGE_BOTTOM: return SEL_CURSOR_SIZENS;
    case SEL_EDGE_LEFT | SEL_EDGE_TOP:
    case SEL_EDGE_RIGHT | SEL_EDGE_BOTTOM: return SEL_CURSOR_SIZENWSE;
    default: return SEL_CURSOR_SIZENESW;
    }
}

ViewRect viewer_selection_normalise(int32_t ax, int32_t ay, int32_t cx, int32_t cy)
{
    // The corners can come in any order: anchor (50,40) with current (10,30) gives 10,30,50,40.
    return {std::min(ax, cx), std::min(ay, cy), std::max(ax, cx), std::max(ay, cy)};
}

int32_t viewer_selection_drag_edge(const ViewRect& start, int32_t flags, int32_t x, int32_t y, int32_t image_w,
                                   int32_t image_h, ViewRect* out)
{
    if (image_w <= 0 || image_h <= 0 || flags <= 0 || flags > 15)
        return 0;
    // Opposite edges together have no single coordinate to follow.
    if ((flags & (SEL_EDGE_LEFT | SEL_EDGE_RIGHT)) == (SEL_EDGE_LEFT | SEL_EDGE_RIGHT) ||
        (flags & (SEL_EDGE_TOP | SEL_EDGE_BOTTOM)) == (SEL_EDGE_TOP | SEL_EDGE_BOTTOM))
        return 0;
    // The upper bound is inclusive because right and bottom are exclusive, so x = image_w is a
    // valid right edge.
    x = std::clamp(x, 0, image_w);
    y = std::clamp(y, 0, image_h);
    ViewRect r = start;
    if (flags & SEL_EDGE_LEFT)
        r.left = x;
    if (flags & SEL_EDGE_RIGHT)
        r.right = x;
    if (flags & SEL_EDGE_TOP)
        r.top = y;
    if (flags & SEL_EDGE_BOTTOM)
        r.bottom = y;
    // Dragging the left edge of 10..50 to x 70 gives 70..50, which is swapped to 50..70; the
    // dragged edge becomes the right one.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    // Coinciding edges keep one pixel, on the side that stays inside the image.
    if (r.left == r.right) {
        // With image_w 100, dragging left from 40 to 100 onto a right edge of 100 yields left 99
        // and right 100.
        if (r.left < image_w)
            r.right = r.left + 1;
        else
            r.left = r.right - 1;
    }
    if (r.top == r.bottom) {
        if (r.top < image_h)
            r.bottom = r.top + 1;
        else
            r.top = r.bottom - 1;
    }
    // Edges that are not dragged keep their start values, so a start rectangle reaching beyond the
    // image is rejected here.
    if (r.left < 0 || r.top < 0 || r.right > image_w || r.bottom > image_h)
        return 0;
    *out = r;
    return 1;
}

ViewRect viewer_selection_move(const ViewRect& start, int32_t start_x, int32_t start_y, int32_t x, int32_t y,
                               int32_t image_w, int32_t image_h)
{
    const int64_t w = static_cast<int64_t>(start.right) - start.left;
    const int64_t h = static_cast<int64_t>(start.bottom) - start.top;
    // The shift is applied with left and top stopped at 0 first; the size is added afterwards.
    int64_t left = std::max<int64_t>(0, static_cast<int64_t>(start.left) + x - start_x);
    int64_t top = std::max<int64_t>(0, static_cast<int64_t>(start.top) + y - start_y);
    int64_t right = left + w, bottom = top + h;
    // With image_w 100, width 30, start left 60 and a pointer shift of +20, left 80 gives right
    // 110, which is pulled back to 70..100 with the size kept.
    if (right > image_w) {
        left = image_w - w;
        right = image_w;
    }
    if (bottom > image_h) {
        top = image_h - h;
        bottom = image_h;
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

int32_t viewer_selection_contains(const ViewRect& rect, int32_t x, int32_t y)
{
    // Right and bottom are exclusive: x equal to rect.right lies outside.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

int32_t viewer_selection_edges_grabbable(const MouseFacts& f)
{
    // With the panel open, only tool 9 lets edges be grabbed.
    return f.selection_active && (!f.panel_open || f.tool == DRAW_TOOL_SELECTION);
}

LeftDownAction viewer_left_down_action(const MouseFacts& f)
{
    // A running move, pan or stroke, or the PDF view, swallows left presses as handled.
    if (f.moving || f.panning || f.stroke_running || f.pdf_view)
        return LEFT_DOWN_IGNORE;
    // The drawing tool's element is checked first. A tool other than the selection tool draws on
    // an image pixel or does nothing, and the selection tool falls through to the selection
    // handling below.
    if (f.panel_open) {
        if (f.on_canvas)
            return LEFT_DOWN_CANVAS_DRAG;
        if (f.tool != DRAW_TOOL_SELECTION)
            return f.on_image_pixel ? LEFT_DOWN_DRAW : LEFT_DOWN_IGNORE;
    }
    if (f.on_edge)
        return LEFT_DOWN_EDGE_DRAG;
    if (f.in_display)
        return LEFT_DOWN_RUBBER_BAND;
    // A press outside the display rectangle clears an active selection.
    return f.selection_active ? LEFT_DOWN_CLEAR_SELECTION : LEFT_DOWN_DEFAULT;
}

RightDownAction viewer_right_down_action(const MouseFacts& f)
{
    // Right presses are ignored while an edge drag, rubber band, stroke, move or pan runs.
    if (f.edge_flags || f.selecting || f.stroke_running || f.moving || f.panning)
        return RIGHT_DOWN_IGNORE;
    // Only the eraser (tool 1) draws with the right button.
    if (!f.pdf_view && f.panel_open && f.tool == DRAW_TOOL_ERASER && f.on_image_pixel)
        return RIGHT_DOWN_DRAW;
    if (!f.pdf_view && f.selection_active && f.in_selection)
        return RIGHT_DOWN_MOVE;
    // Panning needs a visible scroll bar and either the PDF view or a mode other than fit.
    if (f.image_shown && (!f.fit_mode || f.pdf_view) && f.scroll_bar_shown && f.in_image_area)
        return RIGHT_DOWN_PAN;
    return RIGHT_DOWN_DEFAULT;
}

MouseMoveAction viewer_mouse_move_action(const MouseFacts& f)
{
    // The ongoing operations are checked in this order, and the first one set decides.
    if (f.edge_flags)
        return MOUSE_MOVE_EDGE_DRAG;
    if (f.stroke_running)
        return MOUSE_MOVE_DRAW;
    if (f.selecting)
        return MOUSE_MOVE_TRACK;
    if (f.moving)
        return MOUSE_MOVE_MOVE;
    if (f.panning)
        return MOUSE_MOVE_PAN;
    return MOUSE_MOVE_DEFAULT;
}

ButtonUpAction viewer_left_up_action(const MouseFacts& f)
{
    if (f.edge_flags)
        return BUTTON_UP_EDGE_DRAG;
    if (f.stroke_running)
        return BUTTON_UP_DRAW;
    if (f.selecting)
        return BUTTON_UP_TRACK;
    return BUTTON_UP_DEFAULT;
}

ButtonUpAction viewer_right_up_action(const MouseFacts& f)
{
    // A right release ends a stroke only under the eraser; otherwise it falls through to the move
    // and pan checks.
    if (f.stroke_running && f.panel_open && f.tool == DRAW_TOOL_ERASER)
        return BUTTON_UP_DRAW;
    if (f.moving || f.panning)
        return BUTTON_UP_END_DRAG;
    return BUTTON_UP_DEFAULT;
}

SelectionCursor viewer_cursor_for(const MouseFacts& f)
{
    // The size-all cursor while panning or moving wins even without an image.
    if (f.panning || f.moving)
        return SEL_CURSOR_SIZEALL;
    if (!f.image_shown || f.pdf_view)
        return SEL_CURSOR_DEFAULT;
    // The edge being dragged comes before the edge under the point, so the cursor holds when the
    // pointer leaves the tolerance.
    if (f.edge_flags)
        return viewer_selection_edge_cursor(f.edge_flags);
    if (f.on_edge)
        return viewer_selection_edge_cursor(f.on_edge);
    if (f.selection_active && f.in_selection)
        return SEL_CURSOR_SIZEALL;
    if (f.panel_open && f.on_canvas)
        return SEL_CURSOR_SIZEALL;
    return f.in_display ? SEL_CURSOR_CROSS : SEL_CURSOR_DEFAULT;
}
