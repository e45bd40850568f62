// Selection and mouse decisions of the main window as pure functions over
// plain numbers: where a selection's edges are on screen, which edge a point
// grabs, how a dragged edge, a rubber band or a move changes the rectangle,
// which cursor a point gets and what each mouse button does. The window code
// (viewer/viewer_mouse.cpp) gathers the facts, asks these and applies the
// answers.
//
// Rectangles in image pixels have right and bottom exclusive. Images are at
// most 65535 pixels a side and zoomed up to 3200 %, so every product of a
// coordinate and a size is taken in 64 bits.
#pragma once

#include <cstdint>

#include "viewer/viewer_sizing.h"

// Edge flags of a selection; a corner combines two.
enum SelectionEdge : int32_t {
    SEL_EDGE_LEFT = 1,
    SEL_EDGE_RIGHT = 2,
    SEL_EDGE_TOP = 4,
    SEL_EDGE_BOTTOM = 8,
};

enum : int32_t {
    VIEWER_SELECTION_TOLERANCE = 5,  // window pixels at 96 dpi, either side of an edge
    DRAW_TOOL_ERASER = 1,
    DRAW_TOOL_SELECTION = 9,
};

// The edge tolerance at `dpi`, rounded like MulDiv(5, dpi, 96).
int32_t viewer_selection_tolerance(int32_t dpi);

// A selection in image pixels mapped onto the display rectangle: each edge
// at display corner + edge × display size / image size, rounded to nearest.
// Empty for an empty image.
ViewRect viewer_selection_to_window(const ViewRect& pixels, const ViewRect& display, int32_t image_w,
                                    int32_t image_h);

// Edge flags of the selection edges within `tolerance` of (x, y), given the
// selection in window coordinates. Of two opposite edges both in reach only
// the nearer stays (the left or top one on a tie). 0 for an empty rectangle.
int32_t viewer_selection_edge_at(const ViewRect& window_rect, int32_t x, int32_t y, int32_t tolerance);

enum SelectionCursor : int32_t {
    SEL_CURSOR_DEFAULT = 0,  // leave it to default processing
    SEL_CURSOR_CROSS,
    SEL_CURSOR_SIZEALL,
    SEL_CURSOR_SIZEWE,
    SEL_CURSOR_SIZENS,
    SEL_CURSOR_SIZENWSE,
    SEL_CURSOR_SIZENESW,
};

// The sizing cursor of edge flags: left or right alone west-east, top or
// bottom alone north-south, left+top and right+bottom the falling diagonal,
// every other combination the rising one.
SelectionCursor viewer_selection_edge_cursor(int32_t flags);

// The rectangle between two corners: left = min, right = max, likewise
// vertically.
ViewRect viewer_selection_normalise(int32_t ax, int32_t ay, int32_t cx, int32_t cy);

// Drags the edges in `flags` of `start` to pixel (x, y), clamped to
// 0..image_w and 0..image_h. Crossed edges are swapped; coinciding ones
// make the rectangle one pixel wide (or high) on the inner side of the
// image border. 1 with *out set when the result is a rectangle inside the
// image; 0 for an empty image, flags 0 or above 15, or flags holding both
// left and right or both top and bottom.
int32_t viewer_selection_drag_edge(const ViewRect& start, int32_t flags, int32_t x, int32_t y, int32_t image_w,
                                   int32_t image_h, ViewRect* out);

// `start` moved by (x − start_x, y − start_y), its size kept, stopped at the
// image borders.
ViewRect viewer_selection_move(const ViewRect& start, int32_t start_x, int32_t start_y, int32_t x, int32_t y,
                               int32_t image_w, int32_t image_h);

// 1 when pixel (x, y) lies inside `rect` (right and bottom exclusive).
int32_t viewer_selection_contains(const ViewRect& rect, int32_t x, int32_t y);

// What the main window knows when a mouse message arrives.
struct MouseFacts {
    int32_t image_shown;
    int32_t pdf_view;          // the continuous PDF view is shown
    int32_t fit_mode;
    int32_t scroll_bar_shown;  // at least one of the two bars is visible
    int32_t panel_open;        // drawing panel
    int32_t tool;              // its tool, 0..9
    int32_t stroke_running;    // a drawing stroke or a layer drag runs
    int32_t selection_active;
    int32_t selecting;         // rubber band
    int32_t moving;
    int32_t panning;
    int32_t edge_flags;        // edges being dragged
    // The point:
    int32_t on_edge;           // edge flags under it (only where edges may be grabbed)
    int32_t on_canvas;         // on the drawing tool's movable element
    int32_t on_image_pixel;    // inside the image area on a pixel of the image
    int32_t in_display;        // inside the image's display rectangle within the image area
    int32_t in_selection;      // on a pixel inside the active selection
    int32_t in_image_area;
};

// 1 when the selection edges may be grabbed: a selection is active and the
// drawing panel is closed or has its selection tool.
int32_t viewer_selection_edges_grabbable(const MouseFacts& f);

enum LeftDownAction : int32_t {
    LEFT_DOWN_IGNORE,       // handled, nothing happens
    LEFT_DOWN_DEFAULT,      // default processing
    LEFT_DOWN_CANVAS_DRAG,  // drag the drawing tool's element
    LEFT_DOWN_DRAW,         // the drawing tool starts at the pixel
    LEFT_DOWN_EDGE_DRAG,
    LEFT_DOWN_RUBBER_BAND,
    LEFT_DOWN_CLEAR_SELECTION,
};
LeftDownAction viewer_left_down_action(const MouseFacts& f);

enum RightDownAction : int32_t {
    RIGHT_DOWN_IGNORE,
    RIGHT_DOWN_DEFAULT,
    RIGHT_DOWN_DRAW,  // the eraser starts at the pixel
    RIGHT_DOWN_MOVE,
    RIGHT_DOWN_PAN,
};
RightDownAction viewer_right_down_action(const MouseFacts& f);

enum MouseMoveAction : int32_t {
    MOUSE_MOVE_DEFAULT,
    MOUSE_MOVE_EDGE_DRAG,
    MOUSE_MOVE_DRAW,
    MOUSE_MOVE_TRACK,
    MOUSE_MOVE_MOVE,
    MOUSE_MOVE_PAN,
};
MouseMoveAction viewer_mouse_move_action(const MouseFacts& f);

enum ButtonUpAction : int32_t {
    BUTTON_UP_DEFAULT,
    BUTTON_UP_EDGE_DRAG,    // left: last edge drag, then it ends
    BUTTON_UP_DRAW,         // the stroke ends and is committed
    BUTTON_UP_TRACK,        // left: the rubber band ends
    BUTTON_UP_END_DRAG,     // right: moving or panning ends
};
ButtonUpAction viewer_left_up_action(const MouseFacts& f);
ButtonUpAction viewer_right_up_action(const MouseFacts& f);

// The cursor over the client area (WM_SETCURSOR): size-all while panning or
// moving; with an image, the edge being dragged or under the point, size-all
// inside the selection or on the drawing tool's element, a cross over the
// image, else default.
SelectionCursor viewer_cursor_for(const MouseFacts& f);
