// Selection rules: edge hit-testing with its tolerance, edge drags with
// their normalisation, rubber band, moving, and what each mouse button does.
#include <gtest/gtest.h>

#include "viewer/viewer_selection_rules.h"

namespace {

// Field-by-field equality of two ViewRects.
bool same(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult rect_is(const ViewRect& got, const ViewRect& want)
{
    // Wraps the comparison in a gtest result whose failure message prints both rectangles, so a
    // mismatch shows its coordinates.
    if (same(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.left << ", " << got.top << ", " << got.right << ", "
                                         << got.bottom << "), want (" << want.left << ", " << want.top << ", "
                                         << want.right << ", " << want.bottom << ")";
}

// Each row gives a selection in window pixels, a point, a tolerance and the edge flags expected. A
// point counts for an edge within tolerance pixels on either side of it, but only within tolerance
// beyond the edge's ends: the point 6 px below the bottom on the left edge gets nothing. When a
// rectangle is too narrow or flat to tell its sides apart, the nearer side wins and a tie keeps
// left. An empty rectangle has no edges.
TEST(SelectionRules, EdgeHitTest)
{
    struct Row {
        ViewRect on_screen;
        int x, y, tolerance, flags;
        const char* what;
    } rows[] = {
        {{100, 100, 200, 150}, 96, 96, 5, SEL_EDGE_LEFT | SEL_EDGE_TOP, "4 px outside the top-left corner: both"},
        {{100, 100, 200, 150}, 204, 154, 5, SEL_EDGE_RIGHT | SEL_EDGE_BOTTOM, "4 px outside the bottom-right corner"},
        {{100, 100, 200, 150}, 204, 96, 5, SEL_EDGE_RIGHT | SEL_EDGE_TOP, "top-right corner"},
        {{100, 100, 200, 150}, 100, 125, 5, SEL_EDGE_LEFT, "on the left edge"},
        {{100, 100, 200, 150}, 205, 125, 5, SEL_EDGE_RIGHT, "exactly the tolerance away"},
        {{100, 100, 200, 150}, 94, 125, 5, 0, "one pixel beyond the tolerance"},
        {{100, 100, 200, 150}, 150, 125, 5, 0, "inside"},
        {{100, 100, 200, 150}, 150, 146, 5, SEL_EDGE_BOTTOM, "just inside the bottom edge"},
        {{100, 100, 200, 150}, 100, 156, 5, 0, "below the left edge's reach"},
        {{100, 100, 104, 150}, 101, 125, 5, SEL_EDGE_LEFT, "narrow: the nearer side, left"},
        {{100, 100, 104, 150}, 103, 125, 5, SEL_EDGE_RIGHT, "narrow: the nearer side, right"},
        {{100, 100, 104, 150}, 102, 125, 5, SEL_EDGE_LEFT, "narrow: a tie keeps left"},
        {{100, 100, 200, 103}, 150, 102, 5, SEL_EDGE_BOTTOM, "flat: the nearer side, bottom"},
        {{100, 100, 100, 150}, 100, 125, 5, 0, "empty on screen"},
        {{100, 100, 200, 150}, 93, 93, 8, SEL_EDGE_LEFT | SEL_EDGE_TOP, "7 px out at 144 dpi"},
        {{100, 100, 200, 150}, 93, 93, 5, 0, "7 px out at 96 dpi"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(viewer_selection_edge_at(r.on_screen, r.x, r.y, r.tolerance), r.flags) << r.what;
}

// 96 dpi gives 5 px, scaled as 5 × dpi / 96 and rounded: 120 gives 6.25, so 6; 144 gives 7.5, so
// 8; 192 gives 10. A dpi of 0 is treated as 96.
TEST(SelectionRules, ToleranceScalesWithTheScreenDpi)
{
    EXPECT_EQ(viewer_selection_tolerance(96), 5);
    EXPECT_EQ(viewer_selection_tolerance(120), 6);
    EXPECT_EQ(viewer_selection_tolerance(144), 8);  // 7.5 rounds up, as MulDiv does
    EXPECT_EQ(viewer_selection_tolerance(192), 10);
    EXPECT_EQ(viewer_selection_tolerance(0), 5) << "an unknown DPI counts as 96";
}

// At 3200 percent each image pixel spans 32 window pixels, so the display is 65535 × 32 = 2097120
// wide. The product of image x and display width overflows 32 bits, and the expected edges show
// the mapping does not.
TEST(SelectionRules, SelectionOnScreenAt3200PercentOfAWideImage)
{
    // 65535 × 2097120 does not fit in 32 bits.
    const ViewRect display = {-2000000, 40, -2000000 + 65535 * 32, 40 + 32};
    // Arguments: the selection in image pixels, the display rectangle in the window, then the
    // image width and height.
    const ViewRect on_screen = viewer_selection_to_window({65534, 0, 65535, 1}, display, 65535, 1);
    EXPECT_TRUE(rect_is(on_screen, {-2000000 + 65534 * 32, 40, -2000000 + 65535 * 32, 72}));
    // A 5-pixel display of a 10-pixel image halves each coordinate: x 1 gives 10 + 0.5, so 11, and
    // x 3 gives 10 + 1.5, so 12; y gives 21 and 22 the same way.
    EXPECT_TRUE(rect_is(viewer_selection_to_window({1, 1, 3, 3}, {10, 20, 15, 25}, 10, 10), {11, 21, 12, 22}))
        << "halves round away from zero, as MulDiv";
    // A zero image size maps to an empty rectangle at the origin.
    EXPECT_TRUE(rect_is(viewer_selection_to_window({1, 1, 3, 3}, {10, 20, 15, 25}, 0, 0), {0, 0, 0, 0}));
}

TEST(SelectionRules, EdgeCursors)
{
    // By the cursors, 1 and 2 are the left and right sides, 4 and 8 the top and bottom. 5 (left
    // and top) and 10 (right and bottom) take the NW-SE diagonal; 6 and 9 take the NE-SW one.
    const struct {
        int flags;
        SelectionCursor cursor;
    } rows[] = {
        {1, SEL_CURSOR_SIZEWE},   {2, SEL_CURSOR_SIZEWE},   {4, SEL_CURSOR_SIZENS},   {8, SEL_CURSOR_SIZENS},
        {5, SEL_CURSOR_SIZENWSE}, {10, SEL_CURSOR_SIZENWSE}, {6, SEL_CURSOR_SIZENESW}, {9, SEL_CURSOR_SIZENESW},
    };
    for (const auto& r : rows)
        EXPECT_EQ(viewer_selection_edge_cursor(r.flags), r.cursor) << r.flags;
}

// The flagged edges move to the point, clamped to the 100 × 80 image. When an edge crosses its
// opposite the two swap. When they meet, one pixel is kept, and at the far border the moved edge
// is pulled back inside, so left becomes width - 1.
TEST(SelectionRules, EdgeDragAndNormalisation)
{
    const ViewRect start = {10, 10, 50, 40};
    struct Row {
        ViewRect start;
        int flags, x, y;
        ViewRect want;
        const char* what;
    } rows[] = {
        {start, SEL_EDGE_LEFT, 20, 99, {20, 10, 50, 40}, "left edge in"},
        {start, SEL_EDGE_LEFT, 70, 0, {50, 10, 70, 40}, "left past right: swapped"},
        {start, SEL_EDGE_LEFT, 50, 0, {50, 10, 51, 40}, "left onto right: one pixel wide"},
        {{10, 10, 100, 40}, SEL_EDGE_LEFT, 100, 0, {99, 10, 100, 40}, "onto the image width: left = width - 1"},
        {start, SEL_EDGE_RIGHT, 150, 0, {10, 10, 100, 40}, "clamped to the width"},
        {start, SEL_EDGE_RIGHT, -5, 0, {0, 10, 10, 40}, "clamped to 0 and swapped"},
        {start, SEL_EDGE_LEFT | SEL_EDGE_TOP, 0, 0, {0, 0, 50, 40}, "top-left corner"},
        {start, SEL_EDGE_RIGHT | SEL_EDGE_BOTTOM, 5, 5, {5, 5, 10, 10}, "bottom-right corner past the other: both swap"},
        {start, SEL_EDGE_TOP, 0, 40, {10, 40, 50, 41}, "top onto bottom: one pixel high"},
        {{10, 10, 50, 80}, SEL_EDGE_TOP, 0, 80, {10, 79, 50, 80}, "onto the image height: top = height - 1"},
    };
    for (const Row& r : rows) {
        ViewRect got = {-1, -1, -1, -1};
        // Returns 1 when the drag applies and writes the new rectangle to got.
        ASSERT_EQ(viewer_selection_drag_edge(r.start, r.flags, r.x, r.y, 100, 80, &got), 1) << r.what;
        EXPECT_TRUE(rect_is(got, r.want)) << r.what;
    }

    // A drag is refused when it names no edge, both opposite edges, or bits outside the four (16,
    // -1), or when the image is empty. It then returns 0 and leaves got untouched.
    const struct {
        int flags, image_w, image_h;
    } refused[] = {{0, 100, 80}, {SEL_EDGE_LEFT | SEL_EDGE_RIGHT, 100, 80}, {SEL_EDGE_TOP | SEL_EDGE_BOTTOM, 100, 80},
                   {16, 100, 80}, {-1, 100, 80}, {SEL_EDGE_LEFT, 0, 0}};
    for (const auto& r : refused) {
        ViewRect got = {-1, -1, -1, -1};
        EXPECT_EQ(viewer_selection_drag_edge(start, r.flags, 20, 20, r.image_w, r.image_h, &got), 0) << r.flags;
        EXPECT_TRUE(rect_is(got, {-1, -1, -1, -1}));
    }

    // Images wider than 32768 pixels drag like any other.
    ViewRect wide = {};
    // On a 65535-wide image the right edge goes to 65000 unclamped.
    ASSERT_EQ(viewer_selection_drag_edge({100, 0, 200, 10}, SEL_EDGE_RIGHT, 65000, 5, 65535, 10, &wide), 1);
    EXPECT_TRUE(rect_is(wide, {100, 0, 65000, 10}));
}

TEST(SelectionRules, RubberBandNormalises)
{
    // Corners given in either order produce left ≤ right and top ≤ bottom.
    EXPECT_TRUE(rect_is(viewer_selection_normalise(30, 40, 10, 5), {10, 5, 30, 40}));
    EXPECT_TRUE(rect_is(viewer_selection_normalise(10, 5, 30, 40), {10, 5, 30, 40}));
    EXPECT_TRUE(rect_is(viewer_selection_normalise(7, 7, 7, 7), {7, 7, 7, 7})) << "a click leaves an empty rectangle";
}

TEST(SelectionRules, MoveKeepsTheSizeAndStopsAtTheBorders)
{
    const ViewRect start = {10, 10, 50, 40};
    // Arguments: the start rectangle, the press point, the current point and the image size. A
    // move of (+10, +5) keeps the 40 × 30 size.
    EXPECT_TRUE(rect_is(viewer_selection_move(start, 20, 20, 30, 25, 100, 80), {20, 15, 60, 45}));
    // Overshooting stops at the border with the size kept: a shift of 180 puts right at 100 and
    // left at 60; the other rows stop at 0 on the left and top and at 80 on the bottom.
    EXPECT_TRUE(rect_is(viewer_selection_move(start, 20, 20, 200, 20, 100, 80), {60, 10, 100, 40}));
    EXPECT_TRUE(rect_is(viewer_selection_move(start, 20, 20, 0, 0, 100, 80), {0, 0, 40, 30}));
    EXPECT_TRUE(rect_is(viewer_selection_move(start, 20, 20, 20, 200, 100, 80), {10, 50, 50, 80}));
    // The left and top edges are inside the selection.
    EXPECT_TRUE(viewer_selection_contains(start, 10, 10));
    EXPECT_FALSE(viewer_selection_contains(start, 50, 20)) << "right is exclusive";
}

// Facts with only an image shown; every row builds on these.
MouseFacts image_facts(void)
{
    MouseFacts f = {};
    f.image_shown = 1;
    return f;
}

// Each row sets facts on top of image_facts and expects the left-button action. The PDF view,
// moving and panning ignore the press. With the drawing panel open the pen draws on an image
// pixel, and a press off the image is ignored even with a selection active.
TEST(SelectionRules, LeftPress)
{
    struct Row {
        void (*set)(MouseFacts*);
        LeftDownAction action;
        const char* what;
    } rows[] = {
        {[](MouseFacts* f) { f->in_display = 1; }, LEFT_DOWN_RUBBER_BAND, "in the image: rubber band"},
        {[](MouseFacts* f) { f->selection_active = 1; f->on_edge = 5; }, LEFT_DOWN_EDGE_DRAG, "on a corner, outside"},
        {[](MouseFacts* f) { f->selection_active = 1; }, LEFT_DOWN_CLEAR_SELECTION, "outside with a selection"},
        {[](MouseFacts*) {}, LEFT_DOWN_DEFAULT, "outside without a selection"},
        {[](MouseFacts* f) { f->in_display = f->pdf_view = 1; }, LEFT_DOWN_IGNORE, "continuous PDF view"},
        {[](MouseFacts* f) { f->in_display = f->moving = 1; }, LEFT_DOWN_IGNORE, "while moving"},
        {[](MouseFacts* f) { f->in_display = f->panning = 1; }, LEFT_DOWN_IGNORE, "while panning"},
        {[](MouseFacts* f) { f->in_display = f->on_image_pixel = f->panel_open = 1; }, LEFT_DOWN_DRAW,
         "pen: draws instead of selecting"},
        {[](MouseFacts* f) { f->panel_open = f->selection_active = 1; }, LEFT_DOWN_IGNORE, "pen outside the image"},
        {[](MouseFacts* f) {
             // With the selection tool, a press on the image starts a rubber band just as with the
             // panel closed.
             f->in_display = f->on_image_pixel = f->panel_open = 1;
             f->tool = DRAW_TOOL_SELECTION;
         },
         LEFT_DOWN_RUBBER_BAND, "selection tool selects"},
        {[](MouseFacts* f) {
             // Over the placed element (on_canvas), the selection tool drags it instead of
             // selecting.
             f->in_display = f->on_image_pixel = f->panel_open = f->on_canvas = 1;
             f->tool = DRAW_TOOL_SELECTION;
         },
         LEFT_DOWN_CANVAS_DRAG, "on the placed element"},
    };
    for (const Row& r : rows) {
        MouseFacts f = image_facts();
        r.set(&f);
        EXPECT_EQ(viewer_left_down_action(f), r.action) << r.what;
    }
}

// A press inside an active selection moves it, even in fit mode. With scroll bars shown, a press
// in the image area pans, the PDF view included. During a rubber band or an edge drag the press is
// ignored, and with the panel open only the eraser draws.
TEST(SelectionRules, RightPress)
{
    struct Row {
        void (*set)(MouseFacts*);
        RightDownAction action;
        const char* what;
    } rows[] = {
        {[](MouseFacts* f) { f->selection_active = f->in_selection = f->fit_mode = 1; }, RIGHT_DOWN_MOVE,
         "inside the selection, also in fit mode"},
        {[](MouseFacts* f) { f->fit_mode = f->in_image_area = f->in_display = 1; }, RIGHT_DOWN_DEFAULT,
         "fit mode without bars"},
        {[](MouseFacts* f) { f->scroll_bar_shown = f->in_image_area = 1; }, RIGHT_DOWN_PAN, "scrolled image"},
        {[](MouseFacts* f) { f->fit_mode = f->scroll_bar_shown = f->in_image_area = f->pdf_view = 1; },
         RIGHT_DOWN_PAN, "continuous PDF view"},
        {[](MouseFacts* f) { f->scroll_bar_shown = 1; }, RIGHT_DOWN_DEFAULT, "outside the image area"},
        {[](MouseFacts* f) { f->selecting = f->scroll_bar_shown = f->in_image_area = 1; }, RIGHT_DOWN_IGNORE,
         "during a rubber band"},
        {[](MouseFacts* f) { f->edge_flags = 2; f->selection_active = f->in_selection = 1; }, RIGHT_DOWN_IGNORE,
         "during an edge drag"},
        {[](MouseFacts* f) {
             f->panel_open = f->on_image_pixel = 1;
             f->tool = DRAW_TOOL_ERASER;
         },
         RIGHT_DOWN_DRAW, "eraser"},
        {[](MouseFacts* f) { f->panel_open = f->on_image_pixel = 1; }, RIGHT_DOWN_DEFAULT, "pen"},
    };
    for (const Row& r : rows) {
        MouseFacts f = image_facts();
        r.set(&f);
        EXPECT_EQ(viewer_right_down_action(f), r.action) << r.what;
    }
    // With no image shown the default action is taken, even with scroll bars and a press in the
    // image area.
    MouseFacts none = {};
    none.scroll_bar_shown = none.in_image_area = 1;
    EXPECT_EQ(viewer_right_down_action(none), RIGHT_DOWN_DEFAULT) << "no image";
}

// Each running operation decides its move and release actions: a rubber band and an edge drag end
// on left up, moving and panning on right up, and a stroke on left up.
TEST(SelectionRules, MovesAndReleases)
{
    MouseFacts f = image_facts();
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_DEFAULT);
    EXPECT_EQ(viewer_left_up_action(f), BUTTON_UP_DEFAULT);
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_DEFAULT);
    f.selecting = 1;
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_TRACK);
    EXPECT_EQ(viewer_left_up_action(f), BUTTON_UP_TRACK);
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_DEFAULT) << "the right button does not end a rubber band";
    f = image_facts();
    f.edge_flags = 8;
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_EDGE_DRAG);
    EXPECT_EQ(viewer_left_up_action(f), BUTTON_UP_EDGE_DRAG);
    f = image_facts();
    f.moving = 1;
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_MOVE);
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_END_DRAG);
    EXPECT_EQ(viewer_left_up_action(f), BUTTON_UP_DEFAULT);
    f = image_facts();
    f.panning = 1;
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_PAN);
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_END_DRAG);
    f = image_facts();
    f.stroke_running = f.panel_open = 1;
    EXPECT_EQ(viewer_mouse_move_action(f), MOUSE_MOVE_DRAW);
    EXPECT_EQ(viewer_left_up_action(f), BUTTON_UP_DRAW);
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_DEFAULT) << "only the eraser's stroke ends on the right button";
    f.tool = DRAW_TOOL_ERASER;
    EXPECT_EQ(viewer_right_up_action(f), BUTTON_UP_DRAW);
}

// Panning gives SIZEALL even with no image shown. Dragging or hovering over an edge gives that
// edge's resize cursor. The inside of the selection and the placed element give SIZEALL, the image
// gives a cross, and the PDF view keeps the default.
TEST(SelectionRules, Cursor)
{
    struct Row {
        void (*set)(MouseFacts*);
        SelectionCursor cursor;
        const char* what;
    } rows[] = {
        {[](MouseFacts* f) { f->in_display = 1; }, SEL_CURSOR_CROSS, "over the image"},
        {[](MouseFacts*) {}, SEL_CURSOR_DEFAULT, "beside the image"},
        {[](MouseFacts* f) { f->image_shown = 0; f->panning = 1; }, SEL_CURSOR_SIZEALL, "panning"},
        {[](MouseFacts* f) { f->edge_flags = 6; f->in_display = 1; }, SEL_CURSOR_SIZENESW, "dragging a corner"},
        {[](MouseFacts* f) { f->selection_active = f->in_display = 1; f->on_edge = 1; }, SEL_CURSOR_SIZEWE,
         "over the left edge"},
        {[](MouseFacts* f) { f->selection_active = f->in_selection = f->in_display = 1; }, SEL_CURSOR_SIZEALL,
         "inside the selection"},
        {[](MouseFacts* f) { f->panel_open = f->on_canvas = f->in_display = 1; }, SEL_CURSOR_SIZEALL,
         "on the placed element"},
        {[](MouseFacts* f) { f->pdf_view = f->in_display = 1; }, SEL_CURSOR_DEFAULT, "continuous PDF view"},
    };
    for (const Row& r : rows) {
        MouseFacts f = image_facts();
        r.set(&f);
        EXPECT_EQ(viewer_cursor_for(f), r.cursor) << r.what;
    }
}

// Edges are grabbable only with an active selection and either the panel closed or the selection
// tool chosen.
TEST(SelectionRules, EdgesAreGrabbedOnlyWithTheSelectionTool)
{
    MouseFacts f = image_facts();
    EXPECT_FALSE(viewer_selection_edges_grabbable(f)) << "no selection";
    f.selection_active = 1;
    EXPECT_TRUE(viewer_selection_edges_grabbable(f));
    f.panel_open = 1;
    EXPECT_FALSE(viewer_selection_edges_grabbable(f)) << "pen";
    f.tool = DRAW_TOOL_SELECTION;
    EXPECT_TRUE(viewer_selection_edges_grabbable(f));
}

}  // namespace
