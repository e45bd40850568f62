// The frame's geometry: hit-testing, caption buttons, the own drag and the
// placement rules, as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/ui_frame_rules.h"

namespace {

// Window shapes for the hit-test table; window_of turns each into a FrameHitInput, and COLLAPSED,
// MAXIMIZED and BORDERLESS are main windows in their own state.
enum Kind { MAIN, DIALOG, DIALOG_FIXED, COLLAPSED, MAXIMIZED, BORDERLESS, MENU_BAR, MENU_BAR_FIXED };

// Every kind starts as a 400x300 window. The fixed kinds are the only ones that are not sizable.
// The menu-bar kinds have a 30-pixel caption with the client area from row 50, so their menu strip
// is rows 30 to 49. All other kinds have caption and client top at 21, with no strip. COLLAPSED
// shrinks to 23 rows.
FrameHitInput window_of(Kind kind)
{
    FrameHitInput in = {};
    in.width = 400;
    in.height = 300;
    in.is_main = kind == MAIN || kind == COLLAPSED || kind == MAXIMIZED || kind == BORDERLESS;
    in.sizable = kind != DIALOG_FIXED && kind != MENU_BAR_FIXED;
    in.collapsed = kind == COLLAPSED;
    in.maximized = kind == MAXIMIZED;
    in.borderless = kind == BORDERLESS;
    in.has_menu_bar = kind == MENU_BAR || kind == MENU_BAR_FIXED;
    in.caption_height = in.has_menu_bar ? 30 : 21;
    in.client_top = in.has_menu_bar ? 50 : 21;
    if (kind == COLLAPSED)
        in.height = 23;
    return in;
}

// One probe point and the UI_HT_ code the hit test must return there for that kind of window.
struct HitCase {
    Kind kind;
    int x, y;
    int expected;
};

// On the 400-wide main window the close button covers x 381..396 and y 4..19. The minimise button
// covers x 361..379 and the on-top button x 341..359. Columns 380, 360 and 340 are the separating
// lines and fall back to caption.
const HitCase kHitCases[] = {
    // Corners reach 5 pixels along the edge, edges 3 pixels into the window.
    {MAIN, 0, 0, UI_HT_TOPLEFT},
    {MAIN, 2, 4, UI_HT_TOPLEFT},
    {MAIN, 2, 5, UI_HT_LEFT},
    {MAIN, 2, 294, UI_HT_LEFT},
    {MAIN, 2, 295, UI_HT_BOTTOMLEFT},
    {MAIN, 0, 299, UI_HT_BOTTOMLEFT},
    {MAIN, 3, 0, UI_HT_TOP},
    {MAIN, 3, 2, UI_HT_TOP},
    {MAIN, 3, 3, UI_HT_CAPTION},
    {MAIN, 397, 0, UI_HT_TOPRIGHT},
    {MAIN, 397, 4, UI_HT_TOPRIGHT},
    {MAIN, 396, 1, UI_HT_TOP},
    {MAIN, 399, 150, UI_HT_RIGHT},
    {MAIN, 397, 295, UI_HT_BOTTOMRIGHT},
    {MAIN, 200, 297, UI_HT_BOTTOM},
    {MAIN, 200, 296, UI_HT_CLIENT},
    {MAIN, 200, 20, UI_HT_CAPTION},
    {MAIN, 200, 21, UI_HT_CLIENT},
    // Three caption buttons on main windows, separated by 1-pixel lines.
    {MAIN, 381, 4, UI_HT_CLOSE},
    {MAIN, 396, 19, UI_HT_CLOSE},
    {MAIN, 381, 3, UI_HT_CAPTION},
    {MAIN, 381, 20, UI_HT_CAPTION},
    {MAIN, 381, 21, UI_HT_CLIENT},
    {MAIN, 380, 10, UI_HT_CAPTION},
    {MAIN, 379, 10, UI_HT_MINBUTTON},
    {MAIN, 361, 10, UI_HT_MINBUTTON},
    {MAIN, 360, 10, UI_HT_CAPTION},
    {MAIN, 359, 10, UI_HT_ONTOP},
    {MAIN, 341, 10, UI_HT_ONTOP},
    {MAIN, 340, 10, UI_HT_CAPTION},
    // One button on dialogs.
    {DIALOG, 385, 10, UI_HT_CLOSE},
    {DIALOG, 370, 10, UI_HT_CAPTION},
    {DIALOG, 350, 10, UI_HT_CAPTION},
    {DIALOG, 0, 150, UI_HT_LEFT},
    // No sizing without a sizing border, rolled up, or maximised.
    {DIALOG_FIXED, 0, 150, UI_HT_CLIENT},
    {DIALOG_FIXED, 0, 10, UI_HT_CAPTION},
    {COLLAPSED, 0, 0, UI_HT_CLIENT},
    {COLLAPSED, 0, 10, UI_HT_CAPTION},
    {COLLAPSED, 399, 22, UI_HT_CLIENT},
    {COLLAPSED, 390, 10, UI_HT_CLOSE},
    {MAXIMIZED, 0, 150, UI_HT_CLIENT},
    {MAXIMIZED, 399, 299, UI_HT_CLIENT},
    {MAXIMIZED, 5, 10, UI_HT_CAPTION},
    {MAXIMIZED, 390, 10, UI_HT_CLOSE},
    // Borderless: everything is client, even the buttons' place.
    {BORDERLESS, 390, 10, UI_HT_CLIENT},
    {BORDERLESS, 0, 0, UI_HT_CLIENT},
    // The menu strip between the caption height and the client area.
    {MENU_BAR, 200, 25, UI_HT_CAPTION},
    {MENU_BAR, 200, 30, UI_HT_MENU},
    {MENU_BAR, 200, 49, UI_HT_MENU},
    {MENU_BAR, 200, 50, UI_HT_CLIENT},
    {MENU_BAR, 1, 35, UI_HT_LEFT},
    {MENU_BAR_FIXED, 2, 35, UI_HT_CLIENT},
    {MENU_BAR_FIXED, 3, 35, UI_HT_MENU},
    {MENU_BAR_FIXED, 396, 35, UI_HT_MENU},
    {MENU_BAR_FIXED, 397, 35, UI_HT_CLIENT},
};

// All cases share one test, so the failure message names the kind and the point that failed.
TEST(FrameRules, HitTestTable)
{
    for (const HitCase& c : kHitCases) {
        const FrameHitInput in = window_of(c.kind);
        EXPECT_EQ(ui_frame_hit_test(&in, c.x, c.y), c.expected) << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}

// Tell which edges a grab code moves; each corner code counts for both of its edges.
bool moves_left(int g) { return g == UI_HT_LEFT || g == UI_HT_TOPLEFT || g == UI_HT_BOTTOMLEFT; }
bool moves_right(int g) { return g == UI_HT_RIGHT || g == UI_HT_TOPRIGHT || g == UI_HT_BOTTOMRIGHT; }
bool moves_top(int g) { return g == UI_HT_TOP || g == UI_HT_TOPLEFT || g == UI_HT_TOPRIGHT; }
bool moves_bottom(int g) { return g == UI_HT_BOTTOM || g == UI_HT_BOTTOMLEFT || g == UI_HT_BOTTOMRIGHT; }

// Checks invariants over every combination of 10 grabs, 3 minimum sizes and 11 by 11 offsets.
// Offsets such as 3000000000 and 10^12 lie outside the range of int, so the clamping must not
// overflow.
TEST(FrameRules, DragKeepsOppositeEdgeAndMinimumSize)
{
    const int grabs[] = {UI_HT_CAPTION, UI_HT_LEFT,    UI_HT_RIGHT,      UI_HT_TOP,         UI_HT_TOPLEFT,
                         UI_HT_TOPRIGHT, UI_HT_BOTTOM, UI_HT_BOTTOMLEFT, UI_HT_BOTTOMRIGHT, UI_HT_CLIENT};
    const int64_t offsets[] = {-1000000000000LL, -3000000000LL, -1000000000, -350, -5, 0,
                               5, 350, 1000000000, 3000000000LL, 1000000000000LL};
    // expect_w/expect_h are the floors the result must keep: the requested minimum, but never
    // below 80 by 40. For example {10, 300} expects 80 wide and 300 high.
    struct MinSize {
        int w, h, expect_w, expect_h;
    } mins[] = {{0, 0, 80, 40}, {200, 150, 200, 150}, {10, 300, 80, 300}};
    // A 400x300 box whose edges the checks below compare against.
    const FrameBox start = {100, 100, 500, 400};
    for (int grab : grabs)
        for (const MinSize& m : mins)
            for (int64_t dx : offsets)
                for (int64_t dy : offsets) {
                    const FrameBox r = ui_frame_drag_rect(grab, start, dx, dy, m.w, m.h);
                    // Width and height are taken in 64 bits, so a box whose edges wrapped round
                    // shows up as a wrong size instead of wrapping again.
                    const int64_t w = static_cast<int64_t>(r.right) - r.left;
                    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
                    SCOPED_TRACE(testing::Message() << "grab " << grab << " dx " << dx << " dy " << dy << " min "
                                                    << m.w << "x" << m.h);
                    // A caption grab moves the box without resizing it, whatever the offsets.
                    if (grab == UI_HT_CAPTION) {
                        EXPECT_EQ(w, 400);
                        EXPECT_EQ(h, 300);
                        continue;
                    }
                    if (moves_left(grab) || moves_right(grab)) {
                        EXPECT_GE(w, m.expect_w);
                    }
                    if (moves_top(grab) || moves_bottom(grab)) {
                        EXPECT_GE(h, m.expect_h);
                    }
                    // Edges the grab does not name must stay where they started; UI_HT_CLIENT
                    // names none, so it leaves the box unchanged.
                    if (!moves_left(grab)) {
                        EXPECT_EQ(r.left, start.left);
                    }
                    if (!moves_right(grab)) {
                        EXPECT_EQ(r.right, start.right);
                    }
                    if (!moves_top(grab)) {
                        EXPECT_EQ(r.top, start.top);
                    }
                    if (!moves_bottom(grab)) {
                        EXPECT_EQ(r.bottom, start.bottom);
                    }
                }
}

// Exact results for single drags from the box 100,100 to 500,400. For LEFT with dx 1000 the left
// edge would reach 1100, but it stops at 500-80 = 420. With a minimum width of 250 it stops at
// 500-250 = 250 instead. A LEFT grab ignores dy, so dy 999 has no effect. For BOTTOM with dy -1000
// and minimum height 120 the bottom stops at 100+120 = 220.
TEST(FrameRules, DragExactRows)
{
    const FrameBox start = {100, 100, 500, 400};
    struct Row {
        int grab;
        int64_t dx, dy;
        int min_w, min_h;
        FrameBox expected;
    } rows[] = {
        {UI_HT_CAPTION, 30, -20, 0, 0, {130, 80, 530, 380}},
        {UI_HT_LEFT, 1000, 0, 0, 0, {420, 100, 500, 400}},      // stops at 80 wide
        {UI_HT_LEFT, 1000, 0, 250, 0, {250, 100, 500, 400}},    // or at the minimum tracking width
        {UI_HT_LEFT, -50, 999, 0, 0, {50, 100, 500, 400}},
        {UI_HT_RIGHT, -1000, 0, 0, 0, {100, 100, 180, 400}},
        {UI_HT_TOP, 0, 1000, 0, 0, {100, 360, 500, 400}},
        {UI_HT_BOTTOM, 0, -1000, 0, 120, {100, 100, 500, 220}},
        {UI_HT_TOPLEFT, 10, 10, 0, 0, {110, 110, 500, 400}},
        {UI_HT_BOTTOMRIGHT, -1000, -1000, 0, 0, {100, 100, 180, 140}},
        {UI_HT_TOPRIGHT, 20, -20, 0, 0, {100, 80, 520, 400}},
        {UI_HT_BOTTOMLEFT, -20, 20, 0, 0, {80, 100, 500, 420}},
        {UI_HT_CLIENT, 50, 50, 0, 0, {100, 100, 500, 400}},
    };
    // Each field is checked on its own, so a failure shows which edge is off for which grab.
    for (const Row& row : rows) {
        const FrameBox r = ui_frame_drag_rect(row.grab, start, row.dx, row.dy, row.min_w, row.min_h);
        EXPECT_EQ(r.left, row.expected.left) << "grab " << row.grab;
        EXPECT_EQ(r.top, row.expected.top) << "grab " << row.grab;
        EXPECT_EQ(r.right, row.expected.right) << "grab " << row.grab;
        EXPECT_EQ(r.bottom, row.expected.bottom) << "grab " << row.grab;
    }
}

// The client area is the box inset by 3 pixels on the left, right and bottom, and by 21 at the
// top. For example {10,20,410,320} gives {13,41,407,317}. When the box is too small for these
// insets, the result collapses to zero size instead of crossing over.
TEST(FrameRules, ClientRectangleNeverNegative)
{
    const FrameBox big = ui_frame_client_rect(FrameBox{10, 20, 410, 320});
    EXPECT_EQ(big.left, 13);
    EXPECT_EQ(big.top, 41);
    EXPECT_EQ(big.right, 407);
    EXPECT_EQ(big.bottom, 317);
    // A rolled-up window is 23 pixels high: its client area is empty.
    const FrameBox rolled = ui_frame_client_rect(FrameBox{0, 0, 300, 23});
    EXPECT_EQ(rolled.bottom, rolled.top);
    // Four pixels wide: the insets would give left 3 and right 1, so the two edges meet instead.
    const FrameBox tiny = ui_frame_client_rect(FrameBox{0, 0, 4, 10});
    EXPECT_EQ(tiny.right, tiny.left);
    EXPECT_EQ(tiny.bottom, tiny.top);
}

// The placement is the monitor's work area given relative to the monitor's own top-left corner.
// For the second row the x is 1980-1920 = 60 and the width is 3840-1980 = 1860. For the third row
// the y is -160-(-200) = 40 and the height is 824-(-160) = 984.
TEST(FrameRules, MaximisedIntoTheWorkAreaOfItsMonitor)
{
    struct Row {
        FrameBox monitor, work;
        FrameMaxPlacement expected;
    } rows[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},            // task bar below
        {{1920, 0, 3840, 1080}, {1980, 0, 3840, 1080}, {60, 0, 1860, 1080}},     // task bar left, second monitor
        {{-1280, -200, 0, 824}, {-1280, -160, 0, 824}, {0, 40, 1280, 984}},      // task bar on top, left monitor
    };
    for (const Row& row : rows) {
        const FrameMaxPlacement p = ui_frame_max_placement(row.monitor, row.work);
        EXPECT_EQ(p.x, row.expected.x);
        EXPECT_EQ(p.y, row.expected.y);
        EXPECT_EQ(p.width, row.expected.width);
        EXPECT_EQ(p.height, row.expected.height);
    }
}

}  // namespace
