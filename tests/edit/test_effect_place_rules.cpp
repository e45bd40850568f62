// Where the effects dialog goes: beside the main window, or into the image
// area's bottom-right corner (shrunk when needed), with injected monitors.
#include <gtest/gtest.h>

#include "edit/effect_place_rules.h"

namespace {

// Compares all four edges; the cases below use it inside EXPECT_TRUE and print the edges of the
// result themselves.
bool same(UiRect a, UiRect b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The dialog is 540 x 420 with margin 8 in every case. Beside the window, left = main right 1000 +
// 8 = 1008, right = 1008 + 540 = 1548, bottom = 100 + 420 = 520. When the bottom would pass the
// work area's 1040, top becomes 1040 - 420 = 620.
TEST(EffectPlaceRules, BesideTheMainWindowOrInTheImageAreaCorner)
{
    // Each monitor gives two rects; the clamping in the cases stops at the second one's bottom of
    // 1040, so that rect acts as the work area.
    const EffectMonitor one[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
    const EffectMonitor two[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                 {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}}};
    // The work area is 400 high, lower than the 420-high dialog, so the dialog must shrink.
    const EffectMonitor low[] = {{{0, 0, 1920, 400}, {0, 0, 1920, 400}}};
    struct Case {
        const char* what;
        const EffectMonitor* monitors;
        uint32_t count;
        UiRect main, image_area, expected;
        bool reduced;
    } cases[] = {
        {"beside, top of the main window", one, 1, {100, 100, 1000, 800}, {108, 160, 992, 780},
         {1008, 100, 1548, 520}, false},
        {"beside, top clamped to the work area's bottom", one, 1, {100, 900, 1000, 1000}, {108, 960, 992, 990},
         {1008, 620, 1548, 1040}, false},
        {"beside, top clamped to the work area's top", one, 1, {100, -50, 1000, 500}, {108, 0, 992, 480},
         {1008, 0, 1548, 420}, false},
        {"maximised: image area corner, inset by the margin", one, 1, {0, 0, 1920, 1040}, {0, 60, 1903, 1000},
         {1355, 572, 1895, 992}, false},
        {"maximised on the left screen: beside it on the right one", two, 2, {0, 0, 1920, 1040},
         {0, 60, 1903, 1000}, {1928, 0, 2468, 420}, false},
        {"small image area: shrunk into it", one, 1, {0, 0, 1920, 1040}, {1500, 900, 1800, 1000},
         {1508, 908, 1792, 992}, true},
        {"image area off the screen: the work area's corner", one, 1, {0, 0, 1920, 1040},
         {3000, 0, 3100, 100}, {1372, 612, 1912, 1032}, false},
        {"tiny image area: inset at most (extent - 1) / 2", one, 1, {0, 0, 1920, 1040}, {100, 100, 102, 103},
         {100, 101, 102, 102}, true},
        {"work area lower than the dialog", low, 1, {100, 100, 1000, 300}, {108, 150, 992, 290},
         {444, 158, 984, 282}, true},
        {"no monitors: beside", one, 0, {100, 100, 1000, 800}, {108, 160, 992, 780}, {1008, 100, 1548, 520}, false},
    };
    for (const Case& c : cases) {
        // Maximised case traced: right = 1903 - 8 = 1895, bottom = 1000 - 8 = 992, left = 1895 -
        // 540 = 1355, top = 992 - 420 = 572.
        EffectPlaceInput in{c.main, 540, 420, c.image_area, c.monitors, c.count, 8};
        const EffectPlacement out = effect_dialog_place(in);
        EXPECT_TRUE(same(out.rect, c.expected))
            << c.what << ": " << out.rect.left << "," << out.rect.top << "," << out.rect.right << "," << out.rect.bottom;
        // The reduced flag is expected true in exactly the three cases where the result is smaller
        // than 540 x 420.
        EXPECT_EQ(out.reduced, c.reduced) << c.what;
    }
}

// The frame here is 540 - 524 = 16 wide and 420 - 381 = 39 high. So the scaled rect keeps right
// 1792 and bottom 992, with width 16 + 262 = 278 and height 39 + 190.5.
TEST(EffectPlaceRules, MonitorsMarginAndScale)
{
    const EffectMonitor two[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                 {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}}};
    // The rect overlaps monitor 0 by 120 pixels of width and monitor 1 by 280, so 1 wins. A rect
    // touching no monitor gives -1, while nearest still picks one.
    EXPECT_EQ(effect_monitor_overlapping_most(two, 2, {1800, 0, 2200, 100}), 1);
    EXPECT_EQ(effect_monitor_overlapping_most(two, 2, {5000, 0, 5100, 100}), -1);
    EXPECT_EQ(effect_monitor_nearest(two, 2, {5000, 0, 5100, 100}), 1);
    EXPECT_EQ(effect_monitor_nearest(two, 2, {-900, -900, -800, -800}), 0);

    // Pairs of dpi and margin: the margin is 8 at 96 dpi and grows in proportion. A dpi of zero or
    // below falls back to 8.
    const int32_t dpis[][2] = {{96, 8}, {120, 10}, {144, 12}, {192, 16}, {0, 8}, {-5, 8}};
    for (const auto& d : dpis)
        EXPECT_EQ(effect_dialog_margin(d[0]), d[1]) << d[0];

    // The smaller axis wins; a zero client extent counts as 1.
    EXPECT_DOUBLE_EQ(effect_dialog_scale(284, 84, 524, 381, 540, 420), 45.0 / 381.0);
    // Width 300 - 16 = 284 over 524 is below height 461 over 381.
    EXPECT_DOUBLE_EQ(effect_dialog_scale(300, 500, 524, 381, 540, 420), 284.0 / 524.0);
    // The client extent of 0 counts as 1, so (10 - 20) / 1 = -10.
    EXPECT_DOUBLE_EQ(effect_dialog_scale(10, 10, 0, 0, 20, 20), -10.0);
    // Frame plus half the client area, right and bottom edges kept.
    EXPECT_TRUE(same(effect_dialog_scaled_rect({1508, 908, 1792, 992}, 524, 381, 540, 420, 0.5),
                     {1514, 763, 1792, 992}));
}

}  // namespace
