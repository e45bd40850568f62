/*
 * Exercises the viewer's layout arithmetic with fixed numbers: fitting an image into an area
 * without distorting or enlarging it, clamping zoom, sizing the window for a new image or a zoom
 * change, placing the image in the drawing area, deciding scroll bars and mapping a point to an
 * image pixel. Cases reach 65535-pixel sides and 3200 % zoom.
 */
#include <gtest/gtest.h>

#include <climits>

#include "viewer/viewer_sizing.h"

namespace {

TEST(ViewerSizing, FitKeepsAspectAndNeverEnlarges)
{
    struct Case {
        // Image size, available size and expected fitted size; in the first case 940 / 3000 is the
        // smaller ratio, so the height becomes 940 and the width 4000 × 940 / 3000 = 1253.3, cut
        // to 1253.
        int iw, ih, aw, ah, w, h;
    } cases[] = {
        {4000, 3000, 1904, 940, 1253, 940},  // height-bound
        {4000, 1000, 1000, 1000, 1000, 250}, // width-bound
        {100, 100, 500, 500, 100, 100},      // fits: no enlargement
        {100, 100, 0, -5, 1, 1},             // nothing available: at least 1 each
        {65535, 1, 100, 100, 100, 1},        // thin image keeps a 1-pixel side
        {32768, 32768, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        viewer_fit_size_keep_aspect(c.iw, c.ih, c.aw, c.ah, &w, &h);
        EXPECT_EQ(w, c.w) << c.iw << "x" << c.ih << " in " << c.aw << "x" << c.ah;
        EXPECT_EQ(h, c.h) << c.iw << "x" << c.ih << " in " << c.aw << "x" << c.ah;
    }
    // The fit zoom is the fitted width as a whole percentage of the image width: 1253 / 4000 is
    // 31.3 %, giving 31, and even 1 / 65535 gives the lowest zoom of 1.
    EXPECT_EQ(viewer_fit_zoom(1253, 4000), 31);
    EXPECT_EQ(viewer_fit_zoom(100, 100), 100);
    EXPECT_EQ(viewer_fit_zoom(1, 65535), 1);
}

TEST(ViewerSizing, ZoomIsClamped)
{
    EXPECT_EQ(viewer_clamp_zoom(0), 1);
    EXPECT_EQ(viewer_clamp_zoom(5000), 3200);
    EXPECT_EQ(viewer_clamp_zoom(250), 250);
}

// A 4000 × 3000 image on a 1920 × 1040 work area with overheads of 16 and 100
// opens in fit mode at 1253 × 940, zoom 31, in a 1269 × 1040 window.
TEST(ViewerSizing, LargeImageOpensFittedInAWindowOfItsSize)
{
    // A 796 × 600 window around a 780 × 500 image area leaves 1904 × 940 of the work area for the
    // image, the first fit case above; adding the overheads back gives 1269 × 1040, too tall to
    // stay at top 50.
    NewImageSizing in = {};
    in.window = {100, 50, 100 + 796, 50 + 600};
    in.work = {0, 0, 1920, 1040};
    in.image_area_w = 780;
    in.image_area_h = 500;
    in.image_w = 4000;
    in.image_h = 3000;
    in.min_window_w = 780;
    in.min_window_h = 240;
    const NewImageLayout out = viewer_size_for_new_image(&in);
    EXPECT_EQ(out.fit, 1);
    EXPECT_EQ(out.zoom, 31);
    EXPECT_EQ(out.fit_w, 1253);
    EXPECT_EQ(out.fit_h, 940);
    EXPECT_EQ(view_rect_width(out.window), 1269);
    EXPECT_EQ(view_rect_height(out.window), 1040);
    EXPECT_EQ(out.window.top, 0) << "moved up to end inside the work area";
    EXPECT_EQ(out.window.left, 100);
}

TEST(ViewerSizing, SmallImageOpensAtFullSizeInTheMinimumWindow)
{
    // A 300 × 200 image needs no fit, so the width falls back to the 780 minimum and the height is
    // the image plus the 100 overhead.
    NewImageSizing in = {};
    in.window = {10, 10, 10 + 796, 10 + 600};
    in.work = {0, 0, 1920, 1040};
    in.image_area_w = 780;
    in.image_area_h = 500;
    in.image_w = 300;
    in.image_h = 200;
    in.min_window_w = 780;
    in.min_window_h = 240;
    NewImageLayout out = viewer_size_for_new_image(&in);
    EXPECT_EQ(out.fit, 0);
    EXPECT_EQ(out.zoom, 100);
    EXPECT_EQ(view_rect_width(out.window), 780);
    EXPECT_EQ(view_rect_height(out.window), 300);  // overhead 100 + 200

    in.panel_h = 465;  // the drawing panel needs its height
    out = viewer_size_for_new_image(&in);
    EXPECT_EQ(view_rect_height(out.window), 565);
}

TEST(ViewerSizing, DisplayRectCentresOrScrolls)
{
    // Area 780 × 500 starting at y 30: a 300 × 200 image at 100 % starts at x (780 − 300) / 2 =
    // 240 and y 30 + (500 − 200) / 2 = 180.
    const ViewRect area = {0, 30, 780, 530};
    const ViewRect centred = viewer_display_rect(area, 300, 200, 100, 0, 0, 0, 0);
    EXPECT_EQ(centred.left, 240);
    EXPECT_EQ(centred.top, 180);
    EXPECT_EQ(centred.right, 540);
    const ViewRect odd = viewer_display_rect(area, 301, 201, 100, 0, 0, 0, 0);
    EXPECT_EQ(odd.left, 239);  // halves rounded down
    const ViewRect scrolled = viewer_display_rect(area, 2000, 100, 100, 0, 0, 150, 0);
    EXPECT_EQ(scrolled.left, -150);
    const ViewRect fitted = viewer_display_rect(area, 4000, 3000, 31, 1253, 940, 0, 0);
    EXPECT_EQ(fitted.right - fitted.left, 1253);
    const ViewRect huge = viewer_display_rect(area, 65535, 65535, 3200, 0, 0, 0, 0);
    EXPECT_EQ(huge.right - huge.left, 2097120);
}

TEST(ViewerSizing, ScrollbarsNeedEachOther)
{
    struct Case {
        // Client size, content size and the expected bars, which are 17 pixels: in the second case
        // the 700 height needs the vertical bar, which leaves 783 of width, less than 790, so the
        // horizontal bar follows.
        int w, h, cw, ch, hbar, vbar;
    } cases[] = {
        {800, 600, 700, 500, 0, 0},
        {800, 600, 790, 700, 1, 1},  // the vertical bar takes the room the width needed
        {800, 600, 900, 590, 1, 1},  // and the other way round
        {800, 600, 900, 500, 1, 0},
        {800, 600, 700, 700, 0, 1},
    };
    for (const Case& c : cases) {
        const ScrollbarNeed need = viewer_scrollbar_need(c.w, c.h, c.cw, c.ch, 17, 17);
        EXPECT_EQ(need.horizontal, c.hbar) << c.cw << "x" << c.ch;
        EXPECT_EQ(need.vertical, c.vbar) << c.cw << "x" << c.ch;
    }
    const ScrollbarNeed tiny = viewer_scrollbar_need(10, 10, 100, 100, 17, 17);
    EXPECT_EQ(tiny.view_w, 1);
    EXPECT_EQ(tiny.view_h, 1);
}

TEST(ViewerSizing, ZoomWindowGetsRoomForOneScrollBar)
{
    ZoomSizing in = {};
    // Overheads are 816 − 800 = 16 and 640 − 540 = 100; the 3000-high display is cut to the 1040
    // work area height, so the vertical bar is needed and the width becomes 16 + 600 + 17.
    in.window = {0, 0, 816, 640};
    in.work = {0, 0, 1920, 1040};
    in.layout_w = 800;
    in.layout_h = 540;
    in.min_client_w = 353;
    in.min_area_h = 80;
    in.vscroll_w = 17;
    in.hscroll_h = 17;
    in.display_w = 600;
    in.display_h = 3000;  // too tall: width grows by the vertical bar
    ViewRect r = viewer_size_for_zoom(&in);
    EXPECT_EQ(view_rect_width(r), 16 + 600 + 17);
    EXPECT_EQ(view_rect_height(r), 1040);

    // Adding overheads to INT_MAX must not wrap; the width stops at the 1920 work area.
    in.display_w = INT_MAX;  // saturating
    in.display_h = 100;
    r = viewer_size_for_zoom(&in);
    EXPECT_EQ(view_rect_width(r), 1920);
    EXPECT_EQ(view_rect_height(r), 100 + 100 + 17) << "height grows by the horizontal bar";
}

TEST(ViewerSizing, PointToPixel)
{
    const ViewRect display = {10, 20, 110, 70};  // 100 × 50 image at 100 %
    int x = -1, y = -1;
    ASSERT_TRUE(viewer_point_to_pixel(display, 100, 50, 109, 69, 0, &x, &y));
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 49);
    EXPECT_FALSE(viewer_point_to_pixel(display, 100, 50, 110, 30, 0, &x, &y)) << "the right edge is outside";
    ASSERT_TRUE(viewer_point_to_pixel(display, 100, 50, 500, 30, 1, &x, &y));
    EXPECT_EQ(x, 100) << "clamped to the right edge maps to the width";

    // 65535 wide at 3200 %: the products pass 32 bits.
    const ViewRect wide = {0, 0, 2097120, 32};
    // 2097119 × 65535 divided by the 2097120 width is 65534.97, cut to 65534; y is 31 × 1 / 32,
    // cut to 0.
    ASSERT_TRUE(viewer_point_to_pixel(wide, 65535, 1, 2097119, 31, 0, &x, &y));
    EXPECT_EQ(x, 65534);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(viewer_point_to_pixel(ViewRect{0, 0, 0, 10}, 10, 10, 0, 0, 1, &x, &y));
}

}  // namespace
