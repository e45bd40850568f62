/*
 * A PaintKey records what one rendered frame showed: the image address, its edit generation, the
 * area rectangle, the display rectangle and the sampling mode. The tests check the rules built on
 * these keys: key equality and the full-paint decision, the choice between nearest and bicubic
 * sampling, background-rescale eligibility, the scroll plan, the combined paint plan, the
 * stretched zoom preview, image-to-screen rectangle mapping and the smooth-pan memory check.
 * base_key is the shared starting frame, and panned derives later frames from it by shifting only
 * the display. Rectangles are left, top, right, bottom with the right and bottom edges excluded,
 * as the partition check counts them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "viewer/viewer_paint_rules.h"

namespace {

// Only the addresses serve as image identities; the ints' values are never read.
int g_image_a, g_image_b;  // two bitmaps, by address only

// A 300 x 200 image at 100 % in a 200 x 100 area at (0, 30), scrolled to (40, 20).
PaintKey base_key(void)
{
    // The display is the area origin minus the scroll: left = 0 - 40 = -40 and top = 30 - 20 = 10.
    // Adding the 300 x 200 size gives right = 260 and bottom = 210.
    return {&g_image_a, 7, {0, 30, 200, 130}, {-40, 10, 260, 210}, VIEWER_MODE_NEAREST};
}

// Only the display moves and the area stays, which is exactly what a pure pan looks like to the
// rules.
PaintKey panned(PaintKey k, int dx, int dy)
{
    k.display = {k.display.left + dx, k.display.top + dy, k.display.right + dx, k.display.bottom + dy};
    return k;
}

// Six copies each change one field. Every one of them must break equality and force a full paint,
// even with a valid buffer and no force flag.
TEST(PaintKey, EveryFieldTakesPart)
{
    const PaintKey k = base_key();
    EXPECT_TRUE(viewer_paint_key_equal(k, k));
    std::vector<PaintKey> changed(6, k);
    changed[0].image = &g_image_b;
    changed[1].generation += 1;
    changed[2].area.right -= 1;
    changed[3].display.left += 1;
    changed[4].display.bottom += 1;
    changed[5].mode = VIEWER_MODE_BICUBIC;
    for (size_t i = 0; i < changed.size(); ++i) {
        EXPECT_FALSE(viewer_paint_key_equal(k, changed[i])) << "field case " << i;
        EXPECT_EQ(viewer_backbuffer_needs_full_paint_rule(1, k, changed[i], 0), 1) << "field case " << i;
    }
}

TEST(PaintKey, CachedFrameIsReusedOnlyWhenValidAndUnforced)
{
    const PaintKey k = base_key();
    // The arguments are buffer valid, old key, new key and force. Only a valid buffer, equal keys
    // and no force reuse the cached frame.
    EXPECT_EQ(viewer_backbuffer_needs_full_paint_rule(1, k, k, 0), 0);
    EXPECT_EQ(viewer_backbuffer_needs_full_paint_rule(0, k, k, 0), 1) << "invalid buffer";
    EXPECT_EQ(viewer_backbuffer_needs_full_paint_rule(1, k, k, 1), 1) << "animation or drawing panel";
}

// In the listed cases, 100 % is always nearest, and so is resample setting 1 at any zoom. Settings
// 0 and 2 give bicubic below 100 %, and setting 2 at 3200 % stays nearest.
TEST(PaintMode, NearestFromHundredPercentOrWhenChosen)
{
    struct Case {
        int zoom, resample, mode;
    } cases[] = {
        {100, 0, VIEWER_MODE_NEAREST}, {3200, 2, VIEWER_MODE_NEAREST}, {99, 0, VIEWER_MODE_BICUBIC},
        {50, 2, VIEWER_MODE_BICUBIC},  {50, 1, VIEWER_MODE_NEAREST},   {1, 1, VIEWER_MODE_NEAREST},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_paint_mode(c.zoom, c.resample), c.mode) << c.zoom << "% mode " << c.resample;
}

TEST(PaintRules, BackgroundRescaleOnlyBelowHundredInSmoothMode)
{
    // The first argument must be 2, the second 0 and the third nonzero, and the zoom must be below
    // 100 %: 99 qualifies and 100 does not.
    EXPECT_EQ(viewer_hq_eligible(2, 0, 1, 99), 1);
    EXPECT_EQ(viewer_hq_eligible(2, 0, 1, 100), 0);
    EXPECT_EQ(viewer_hq_eligible(1, 0, 1, 50), 0);
    EXPECT_EQ(viewer_hq_eligible(2, 1, 1, 50), 0) << "an animated GIF is never rescaled in the background";
    EXPECT_EQ(viewer_hq_eligible(2, 0, 0, 50), 0);
}

// Area minus the moved part, pixel by pixel: the strips must cover exactly
// what the move exposed, each pixel once.
void expect_strips_partition_area(const PaintKey& key, const BackBufferScroll& plan, const char* name)
{
    // Each pixel of the area is counted once for the moved rectangle and once for each strip it
    // falls in. A total of exactly 1 proves the strips leave no gap and do not overlap.
    const ViewRect& a = key.area;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x) {
            int covered = x >= plan.moved.left && x < plan.moved.right && y >= plan.moved.top && y < plan.moved.bottom;
            for (int i = 0; i < plan.count; ++i) {
                const ViewRect& s = plan.strips[i];
                covered += x >= s.left && x < s.right && y >= s.top && y < s.bottom;
            }
            ASSERT_EQ(covered, 1) << name << ": pixel " << x << "," << y;
        }
}

TEST(BackBufferScroll, PanMovesTheBufferAndExposesStripsOnly)
{
    // A dx of -5 shifts the old content 5 columns left, so columns 0 to 195 are copied and only
    // the strip 195 to 200 is rendered. A diagonal move gives two strips, and the first is the
    // full-width top strip from rows 30 to 32.
    const PaintKey old_key = base_key();
    struct Case {
        const char* name;
        int dx, dy;          // display movement (a pan to the right moves it left)
        int strips;
        ViewRect moved;
        ViewRect first_strip;
    } cases[] = {
        {"pan right by 5", -5, 0, 1, {0, 30, 195, 130}, {195, 30, 200, 130}},
        {"pan left by 3", 3, 0, 1, {3, 30, 200, 130}, {0, 30, 3, 130}},
        {"pan down by 4", 0, -4, 1, {0, 30, 200, 126}, {0, 126, 200, 130}},
        {"pan up by 6", 0, 6, 1, {0, 36, 200, 130}, {0, 30, 200, 36}},
        {"diagonal", -2, 2, 2, {0, 32, 198, 130}, {0, 30, 200, 32}},
    };
    for (const Case& c : cases) {
        BackBufferScroll plan;
        const PaintKey key = panned(old_key, c.dx, c.dy);
        ASSERT_EQ(viewer_backbuffer_scroll_plan(1, old_key, key, &plan), c.strips) << c.name;
        EXPECT_TRUE(view_rect_equal(plan.moved, c.moved)) << c.name;
        EXPECT_TRUE(view_rect_equal(plan.strips[0], c.first_strip)) << c.name;
        // plan.dx and plan.dy repeat the display movement, which the caller uses to shift the
        // buffer.
        EXPECT_EQ(plan.dx, c.dx);
        EXPECT_EQ(plan.dy, c.dy);
        expect_strips_partition_area(key, plan, c.name);
    }
}

TEST(BackBufferScroll, SmallImageCentredInTheArea)
{
    // A 50 x 40 image inside a 200 x 100 area: panning is not possible, but a
    // moved display (after a layout change that kept the area) still only
    // needs the exposed parts; everything around the image is background.
    PaintKey old_key = base_key();
    // The 50 x 40 image is centred in the 200 x 100 area, and moving it 10 to the right gives a
    // moved rectangle of 85 to 135. The moved rectangle follows the image, not the whole area.
    old_key.display = {75, 60, 125, 100};
    const PaintKey key = panned(old_key, 10, 0);
    BackBufferScroll plan;
    const int n = viewer_backbuffer_scroll_plan(1, old_key, key, &plan);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(view_rect_equal(plan.moved, {85, 60, 135, 100}));
    expect_strips_partition_area(key, plan, "centred");
}

TEST(BackBufferScroll, AnythingButAPureNearestPanRendersEverything)
{
    // Each case changes something besides a pure move, or makes the buffer unusable, so the plan
    // returns 0 strips and the whole area is rendered. A jump of 250 is wider than the 200-pixel
    // area, so nothing of the old frame overlaps.
    const PaintKey old_key = base_key();
    struct Case {
        const char* name;
        int valid;
        PaintKey key;
    } cases[] = {
        {"invalid buffer", 0, panned(old_key, -5, 0)},
        {"no movement", 1, old_key},
        {"other image", 1, [] { PaintKey k = panned(base_key(), -5, 0); k.image = &g_image_b; return k; }()},
        {"edited", 1, [] { PaintKey k = panned(base_key(), -5, 0); k.generation = 8; return k; }()},
        {"bicubic", 1, [] { PaintKey k = panned(base_key(), -5, 0); k.mode = VIEWER_MODE_BICUBIC; return k; }()},
        {"area changed", 1, [] { PaintKey k = panned(base_key(), -5, 0); k.area.right = 190; return k; }()},
        {"zoomed", 1, [] { PaintKey k = panned(base_key(), -5, 0); k.display.right += 1; return k; }()},
        {"jump past the old frame", 1, panned(old_key, -250, 0)},
    };
    for (const Case& c : cases) {
        BackBufferScroll plan;
        EXPECT_EQ(viewer_backbuffer_scroll_plan(c.valid, old_key, c.key, &plan), 0) << c.name;
    }
    // The cached frame's mode counts too: a bicubic old frame is never shifted, even when the new
    // key is nearest.
    PaintKey old_bicubic = old_key;
    old_bicubic.mode = VIEWER_MODE_BICUBIC;
    BackBufferScroll plan;
    EXPECT_EQ(viewer_backbuffer_scroll_plan(1, old_bicubic, panned(old_key, -5, 0), &plan), 0) << "cached bicubic";
}

TEST(PaintPlan, WhatOnePaintRenders)
{
    const PaintKey old_key = base_key();
    const PaintKey pan = panned(old_key, -5, 0);
    PaintKey zoomed = old_key;
    zoomed.display = {20, 40, 170, 140};
    zoomed.mode = VIEWER_MODE_BICUBIC;
    struct Case {
        const char* name;
        ViewerPaintFacts facts;
        int action;
    } cases[] = {
        // has_buffer, valid, cached, key, force, one_to_one, opaque, hq_wanted, hq_finished
        {"unchanged frame", {1, 1, old_key, old_key, 0, 1, 1, 0, 0}, VIEWER_PAINT_BLIT_ONLY},
        {"opaque pan at 100 %", {1, 1, old_key, pan, 0, 1, 1, 0, 0}, VIEWER_PAINT_SCROLL},
        {"transparent pan at 100 %", {1, 1, old_key, pan, 0, 1, 0, 0, 0}, VIEWER_PAINT_RENDER_AREA},
        {"animation forces", {1, 1, old_key, old_key, 1, 0, 0, 0, 0}, VIEWER_PAINT_RENDER_AREA},
        {"no buffer", {0, 0, old_key, pan, 0, 1, 1, 0, 0}, VIEWER_PAINT_RENDER_AREA},
        {"rescale finished", {1, 1, old_key, zoomed, 0, 0, 1, 1, 1}, VIEWER_PAINT_HQ_RESULT},
        {"rescale running", {1, 1, old_key, zoomed, 0, 0, 1, 1, 0}, VIEWER_PAINT_RENDER_AREA},
        {"rescale into no buffer", {0, 0, old_key, zoomed, 0, 0, 1, 1, 1}, VIEWER_PAINT_HQ_RESULT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_paint_plan(c.facts).action, c.action) << c.name;
    // The scroll plan inside the paint plan matches the direct scroll-plan result: one strip, from
    // column 195 to 200.
    const ViewerPaintPlan plan = viewer_paint_plan(cases[1].facts);
    EXPECT_EQ(plan.scroll.count, 1);
    EXPECT_TRUE(view_rect_equal(plan.scroll.strips[0], {195, 30, 200, 130}));
}

TEST(ZoomPreview, OldFrameStretchedOnlyForARescaledSameImage)
{
    PaintKey old_key = base_key();
    // The old display lies inside the area {0, 30, 200, 130}, so the old frame showed the whole
    // image, which the preview requires.
    old_key.display = {20, 40, 170, 120};  // the whole image visible
    PaintKey zoomed = old_key;
    zoomed.display = {0, 30, 200, 130};
    // The arguments are buffer valid, old key, new key, one_to_one and force. A preview needs the
    // same image and generation, a changed nonempty display, no 1:1 view, no force and a valid
    // buffer.
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, zoomed, 0, 0), 1);
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, old_key, 0, 0), 0) << "nothing changed";
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, zoomed, 1, 0), 0) << "1:1 paints fast anyway";
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, zoomed, 0, 1), 0) << "forced";
    EXPECT_EQ(viewer_zoom_preview_wanted(0, old_key, zoomed, 0, 0), 0) << "invalid buffer";
    PaintKey other = zoomed;
    other.generation += 1;
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, other, 0, 0), 0) << "edited image";
    EXPECT_EQ(viewer_zoom_preview_wanted(1, base_key(), zoomed, 0, 0), 0) << "old frame showed only a part";
    PaintKey empty = zoomed;
    empty.display = {0, 0, 0, 0};
    EXPECT_EQ(viewer_zoom_preview_wanted(1, old_key, empty, 0, 0), 0);
}

TEST(PaintRules, SelectionOutlineEnclosesItsPixels)
{
    // A 300 x 200 image shown at 1/3 size (100 x 66.67) at (10, 20).
    const ViewRect display = {10, 20, 110, 87};
    struct Case {
        ViewRect pixels, screen;
    } cases[] = {
        {{0, 0, 300, 200}, {10, 20, 110, 87}},
        {{1, 1, 2, 2}, {10, 20, 11, 21}},       // one pixel still shows
        {{3, 3, 6, 6}, {11, 21, 12, 23}},
        {{4, 4, 5, 5}, {11, 21, 12, 22}},
    };
    for (const Case& c : cases) {
        const ViewRect r = viewer_map_image_rect(c.pixels, display, 300, 200);
        EXPECT_TRUE(view_rect_equal(r, c.screen))
            << c.pixels.left << "," << c.pixels.top << " -> " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // At 3200 % of a 65535-wide image the products need 64 bits.
    const ViewRect wide = viewer_map_image_rect({65534, 0, 65535, 1}, {0, 0, 2097120, 32}, 65535, 1);
    EXPECT_EQ(wide.left, 2097088);
    EXPECT_EQ(wide.right, 2097120);
}

TEST(SmoothPan, MemoryIsLookedAtOnceThenEveryTwoSeconds)
{
    // A first argument of -1 is always due and 0 never is. With 1, the check is due once more than
    // 2000 ms have passed: 2005 - 5 = 2000 is not due, and 2001 is.
    EXPECT_EQ(viewer_smooth_pan_check_due(-1, 5, 5), 1);
    EXPECT_EQ(viewer_smooth_pan_check_due(1, 2005, 5), 0);
    EXPECT_EQ(viewer_smooth_pan_check_due(1, 2006, 5), 1);
    EXPECT_EQ(viewer_smooth_pan_check_due(0, 100000, 5), 0) << "off stays off until reset";
    // 0xFFFFFC00 is 2^32 - 1024. Unsigned subtraction gives 10 + 1024 = 1034 ms, which is not due,
    // and 1500 + 1024 = 2524 ms, which is due.
    EXPECT_EQ(viewer_smooth_pan_check_due(1, 10, 0xFFFFFC00u), 0) << "1 s ago, across the tick count's wrap";
    EXPECT_EQ(viewer_smooth_pan_check_due(1, 1500, 0xFFFFFC00u), 1) << "2.5 s ago, across the wrap";
    // Both cases share the back buffer (800 * 600 * 4 = 1,920,000 bytes) plus a fixed 0x400000.
    // The 4000 x 3000 source adds 48,000,000 bytes only when its format is not already 32-bit and
    // the last argument is -1.
    const uint64_t buffer = 800ull * 600 * 4 + 0x400000;
    EXPECT_EQ(viewer_smooth_pan_bytes_needed(800, 600, 4000, 3000, 0x21808, -1), buffer + 4000ull * 3000 * 4)
        << "24-bit image needs a 32-bit copy";
    EXPECT_EQ(viewer_smooth_pan_bytes_needed(800, 600, 4000, 3000, 0x26200A, -1), buffer) << "already 32-bit";
    EXPECT_EQ(viewer_smooth_pan_bytes_needed(800, 600, 4000, 3000, 0x21808, 1), buffer) << "copy exists";
}

}  // namespace
