// The compare window's arithmetic without Win32: the controls' places, the
// source's place in a pane in fit and zoom mode, the shared pan's limit, the
// zoom steps and the levels each format keeps.
#include <gtest/gtest.h>

#include "tamsel/tamsel_compare_rules.h"

namespace {

// Builds a view with only fit, zoom, pane size and source size set. The `= {}` start leaves pan at
// 0 and the shown fields at 0 until tamsel_view_place or tamsel_view_clamp_pan fills them.
TamselView view_of(uint32_t w, uint32_t h, int pane_w, int pane_h, int fit, uint32_t zoom)
{
    TamselView v = {};
    v.fit = fit;
    v.zoom = zoom;
    v.pane_width = pane_w;
    v.pane_height = pane_h;
    v.source_width = w;
    v.source_height = h;
    return v;
}

// Each row fits one layout. Pane width is (client_w - 36) / 2 rounded down, so 1120 gives 542 and
// 781 gives 372. The right pane starts at 12 + width + 12, so 566 or 396. Pane height is client_h
// - 258, so 721 gives 463 and 441 gives 183. With 100 x 200 that height would be negative and
// reads 0. A place outside the list, such as TAMSEL_PLACE_COUNT, gives an all-zero rect.
TEST(TamselCompareRules, ControlsSitAtTheirPlacesForTwoClientSizes)
{
    struct Row {
        int place, client_w, client_h;
        TamselRect want;
    };
    // 1120 x 721: P = 542, pane height 463. 780 x 441 (the smallest client): P = 372.
    const Row rows[] = {
        {TAMSEL_PLACE_OPEN, 1120, 721, {12, 12, 106, 30}},
        {TAMSEL_PLACE_ZOOM_LABEL, 1120, 721, {570, 20, 180, 22}},
        {TAMSEL_PLACE_INFO_RIGHT, 1120, 721, {566, 58, 542, 24}},
        {TAMSEL_PLACE_PANE_LEFT, 1120, 721, {12, 88, 542, 463}},
        {TAMSEL_PLACE_PANE_RIGHT, 1120, 721, {566, 88, 542, 463}},
        {TAMSEL_PLACE_QUALITY_SLIDER, 1120, 721, {160, 559, 280, 36}},
        {TAMSEL_PLACE_QUALITY_VALUE, 1120, 721, {486, 566, 40, 24}},
        {TAMSEL_PLACE_LEVEL_SLIDER, 1120, 721, {290, 599, 150, 30}},
        {TAMSEL_PLACE_HINT, 1120, 721, {12, 642, 1096, 24}},
        {TAMSEL_PLACE_STATUS, 1120, 721, {12, 678, 996, 24}},
        {TAMSEL_PLACE_PANE_RIGHT, 781, 441, {396, 88, 372, 183}},
        {TAMSEL_PLACE_PANE_LEFT, 100, 200, {12, 88, 32, 0}},
        {TAMSEL_PLACE_COUNT, 1120, 721, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        const TamselRect got = tamsel_place_rect(r.place, r.client_w, r.client_h);
        // Each expectation streams the place id, so a failing row can be told apart from the
        // others.
        EXPECT_EQ(got.x, r.want.x) << r.place;
        EXPECT_EQ(got.y, r.want.y) << r.place;
        EXPECT_EQ(got.width, r.want.width) << r.place;
        EXPECT_EQ(got.height, r.want.height) << r.place;
    }
}

TEST(TamselCompareRules, PlacementFitsWithoutEnlargingAndZoomScales)
{
    struct Row {
        uint32_t w, h;
        int pane_w, pane_h, fit;
        uint32_t zoom;
        int pan_x, pan_y;
        int shown_w, shown_h, x, y;
    };
    // Traces. 4000 x 3000 scales by 542/4000, which gives 406.5, kept as 406; then y = (500 - 406)
    // / 2 = 47. 1000 x 4000 scales by 500/4000 to 125 wide; then x = (542 - 125) / 2 = 208. At 400
    // %, 300 x 200 becomes 1200 x 800, centred at (542 - 1200) / 2 = -329 and (500 - 800) / 2 =
    // -150; the pan is then added. 32768 at 1600 % becomes 524288, giving -261873 and -261894.
    const Row rows[] = {
        {4000, 3000, 542, 500, 1, 100, 0, 0, 542, 406, 0, 47},  // wider than tall: the width decides
        {300, 200, 542, 500, 1, 100, 0, 0, 300, 200, 121, 150}, // fit never enlarges
        {1000, 4000, 542, 500, 1, 100, 0, 0, 125, 500, 208, 0}, // taller: the height decides
        {32768, 1, 542, 500, 1, 100, 0, 0, 542, 1, 0, 249},     // a side never drops to 0
        {300, 200, 542, 500, 0, 400, 0, 0, 1200, 800, -329, -150},
        {300, 200, 542, 500, 0, 400, 20, -7, 1200, 800, -309, -157},
        {3, 3, 542, 500, 0, 1, 0, 0, 1, 1, 270, 249},
        {32768, 32768, 542, 500, 0, 1600, 0, 0, 524288, 524288, -261873, -261894},
    };
    for (const Row& r : rows) {
        TamselView v = view_of(r.w, r.h, r.pane_w, r.pane_h, r.fit, r.zoom);
        v.pan_x = r.pan_x;
        v.pan_y = r.pan_y;
        // tamsel_view_place fills shown_width, shown_height, shown_x and shown_y from fit, zoom,
        // pan and the sizes.
        tamsel_view_place(&v);
        EXPECT_EQ(v.shown_width, r.shown_w) << r.w << "x" << r.h << " zoom " << r.zoom;
        EXPECT_EQ(v.shown_height, r.shown_h) << r.w << "x" << r.h << " zoom " << r.zoom;
        EXPECT_EQ(v.shown_x, r.x) << r.w << "x" << r.h << " zoom " << r.zoom;
        EXPECT_EQ(v.shown_y, r.y) << r.w << "x" << r.h << " zoom " << r.zoom;
    }
}

TEST(TamselCompareRules, FitZoomNeverAbove100)
{
    // The stored zoom of 37 is ignored. A source that fits reports 100, not a larger scale.
    TamselView v = view_of(300, 200, 542, 500, 1, 37);
    EXPECT_EQ(tamsel_zoom_fit_of(&v), 100u);  // the label reads "Zoom: 100 %"
    // 542 / 4000 is 13.55 %, which reads as 13, so the fit zoom rounds down.
    v = view_of(4000, 3000, 542, 500, 1, 100);
    EXPECT_EQ(tamsel_zoom_fit_of(&v), 13u);
    v = view_of(32768, 32768, 0, 0, 1, 100);
    EXPECT_EQ(tamsel_zoom_fit_of(&v), 1u);    // a collapsed pane still gives a valid zoom
    v = view_of(0, 0, 542, 500, 1, 250);
    EXPECT_EQ(tamsel_zoom_fit_of(&v), 250u);  // no source: unchanged
}

// The steps multiply by 1.25 when zooming in and by 0.8 when zooming out. The rows fit rounding up
// on the way in: 125 gives 156.25, which becomes 157, and 1 gives 2. They fit rounding down on the
// way out: 2 gives 1.6, which becomes 1. All results stay within 1..1600.
TEST(TamselCompareRules, ZoomStepsAndLimits)
{
    struct Row {
        uint32_t zoom;
        bool in;
        uint32_t want;
    };
    const Row rows[] = {
        {1, true, 2}, {1, false, 1}, {100, true, 125}, {125, true, 157}, {100, false, 80},
        {80, false, 64}, {1500, true, 1600}, {1600, true, 1600}, {2, false, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tamsel_zoom_step_of(r.zoom, r.in), r.want) << r.zoom << (r.in ? " in" : " out");
    // The clamp takes a signed 64-bit value, so 0, negative input and values far beyond 1600 all
    // land in 1..1600.
    EXPECT_EQ(tamsel_zoom_clamp(0), 1u);
    EXPECT_EQ(tamsel_zoom_clamp(-5), 1u);
    EXPECT_EQ(tamsel_zoom_clamp(1601), 1600u);
    EXPECT_EQ(tamsel_zoom_clamp(int64_t{1} << 40), 1600u);
}

TEST(TamselCompareRules, PanStopsAtHalfTheOverhang)
{
    // 300 x 200 at 400 %: 1200 x 800 in 542 x 500, overhang 658 x 300.
    TamselView v = view_of(300, 200, 542, 500, 0, 400);
    v.pan_x = 10000;
    v.pan_y = -10000;
    // tamsel_view_clamp_pan also refreshes the shown fields; the checks below read shown_x without
    // calling tamsel_view_place. The limits are 658 / 2 = 329 and 300 / 2 = 150. So shown_x = -329
    // + 329 = 0, and shown_y = -150 - 150 = -300, whose bottom edge is -300 + 800 = 500.
    tamsel_view_clamp_pan(&v);
    EXPECT_EQ(v.pan_x, 329);
    EXPECT_EQ(v.pan_y, -150);
    EXPECT_EQ(v.shown_x, 0);  // the left edge reaches the pane's edge, never further
    EXPECT_EQ(v.shown_y + v.shown_height, 500);
    // A pan already inside both limits is kept as it is.
    v.pan_x = -100;
    v.pan_y = 40;
    tamsel_view_clamp_pan(&v);
    EXPECT_EQ(v.pan_x, -100);
    EXPECT_EQ(v.pan_y, 40);
    // An odd overhang: (shown - P + 1) / 2.
    v = view_of(543, 10, 542, 500, 0, 100);
    // Here the shown width is 543 in a 542 pane, so the limit is (543 - 542 + 1) / 2 = 1.
    v.pan_x = 5;
    tamsel_view_clamp_pan(&v);
    EXPECT_EQ(v.pan_x, 1);
    // Where the image fits, no pan is left on that axis.
    v = view_of(300, 200, 542, 500, 0, 100);
    v.pan_x = 12;
    v.pan_y = -3;
    tamsel_view_clamp_pan(&v);
    EXPECT_EQ(v.pan_x, 0);
    EXPECT_EQ(v.pan_y, 0);
}

// AVIF keeps its own level and the other formats share one. Leaving AVIF loads 6, the shared
// value. PNG keeps the shared 3 and returning to AVIF loads 2. Choosing the current format, or 4
// (past the four formats), returns false and leaves the level alone. The 5 set while on AVIF is
// stored on leaving and comes back afterwards.
TEST(TamselCompareRules, AvifKeepsItsLevelTheOthersShareOne)
{
    TamselLevels l = {TAMSEL_FORMAT_AVIF, 2, 2, 6};
    ASSERT_TRUE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_WEBP));
    EXPECT_EQ(l.level, 6);
    l.level = 3;
    ASSERT_TRUE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_PNG));
    EXPECT_EQ(l.level, 3);
    ASSERT_TRUE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_AVIF));
    EXPECT_EQ(l.level, 2);
    l.level = 5;
    EXPECT_FALSE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_AVIF));
    EXPECT_FALSE(tamsel_levels_choose_format(&l, 4));
    EXPECT_EQ(l.level, 5);
    ASSERT_TRUE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_JPEG));
    EXPECT_EQ(l.level, 3);
    ASSERT_TRUE(tamsel_levels_choose_format(&l, TAMSEL_FORMAT_AVIF));
    EXPECT_EQ(l.level, 5);
}

// JPEG never enables the lossless box or the level. Quality is off whenever lossless is on, and
// always off for PNG. PNG shows hint slot 30, every other format slot 7.
TEST(TamselCompareRules, EnabledControlsFollowFormatAndLossless)
{
    struct Row {
        int format, lossless;
        bool box, level, quality;
        int hint;
    };
    const Row rows[] = {
        {TAMSEL_FORMAT_JPEG, 0, false, false, true, 7}, {TAMSEL_FORMAT_JPEG, 1, false, false, true, 7},
        {TAMSEL_FORMAT_WEBP, 0, true, true, true, 7},   {TAMSEL_FORMAT_WEBP, 1, true, true, false, 7},
        {TAMSEL_FORMAT_PNG, 0, true, true, false, 30},  {TAMSEL_FORMAT_PNG, 1, true, true, false, 30},
        {TAMSEL_FORMAT_AVIF, 0, true, true, true, 7},   {TAMSEL_FORMAT_AVIF, 1, true, true, false, 7},
    };
    for (const Row& r : rows) {
        const TamselEnabled e = tamsel_enabled_for(r.format, r.lossless);
        EXPECT_EQ(e.lossless, r.box) << r.format << "/" << r.lossless;
        EXPECT_EQ(e.level, r.level) << r.format << "/" << r.lossless;
        EXPECT_EQ(e.quality, r.quality) << r.format << "/" << r.lossless;
        EXPECT_EQ(e.hint_slot, r.hint) << r.format << "/" << r.lossless;
    }
    // tamsel_step_within adds the step and keeps the result within [min, max].
    EXPECT_EQ(tamsel_step_within(100, 1, 1, 100), 100);
    EXPECT_EQ(tamsel_step_within(1, -1, 1, 100), 1);
    EXPECT_EQ(tamsel_step_within(3, 1, 0, 6), 4);
}

}  // namespace
