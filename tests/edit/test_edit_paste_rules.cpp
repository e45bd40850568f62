// Where a pasted image goes, and the editing settings that decide it.
#include <gtest/gtest.h>

#include "edit/edit_settings.h"
#include "edit/edit_paste_rules.h"

namespace {

// Compares all four fields. Any one that differs fails the case, and the caller prints the
// rectangle it got.
bool same(const PixelRect& a, const PixelRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Case one: the paste is scaled by 40/100 to 40 x 20 and centred in the 40-high selection, (40 -
// 20) / 2 = 10, so y = 7 + 10 = 17. In case four the height 1 x 3/1000 rounds to 0 and is raised
// to 1, and y = (1000 - 1) / 2 = 499. The refused cases expect the target to equal a default
// rectangle.
TEST(ClipPasteRules, SelectionTarget)
{
    struct Case {
        PixelRect selection;
        uint32_t pw, ph;
        bool aspect;
        bool ok;
        PixelRect target;
    } cases[] = {
        {{5, 7, 40, 40}, 100, 50, true, true, {5, 17, 40, 20}},   // 10 below the selection's top
        {{5, 7, 40, 40}, 100, 50, false, true, {5, 7, 40, 40}},   // stretched
        {{0, 0, 40, 40}, 50, 100, true, true, {10, 0, 20, 40}},
        {{0, 0, 3, 1000}, 1000, 1, true, true, {0, 499, 3, 1}},    // a height of 0 becomes 1
        {{0, 0, 0, 10}, 10, 10, false, false, {}},
        {{0, 0, 10, 10}, 40000, 10, false, false, {}},
    };
    for (const Case& c : cases) {
        PixelRect target;
        EXPECT_EQ(edit_paste_selection_target(c.selection, c.pw, c.ph, c.aspect, &target), c.ok);
        EXPECT_TRUE(same(target, c.target)) << target.x << "," << target.y << " " << target.width << "x"
                                            << target.height;
    }
}

// With fit, the pasted part is scaled to the shared side: 400 x 1000 beside a 500-high image
// becomes 200 x 500, so the canvas is 1200 wide. Without fit, the canvas takes the taller height
// and the part keeps its size. Left and above move the shown image by the part's width or height.
// Below with fit scales 300 x 100 by 400/300 to 400 x 133, which gives a height of 333.
TEST(ClipPasteRules, BesideLayout)
{
    struct Case {
        uint32_t w, h, pw, ph;
        int32_t side;
        bool fit, ok;
        uint32_t rw, rh;
        PixelRect shown, pasted;
    } cases[] = {
        {1000, 500, 400, 1000, EDIT_PASTE_RIGHT, true, true, 1200, 500, {0, 0, 1000, 500}, {1000, 0, 200, 500}},
        {400, 200, 300, 100, EDIT_PASTE_RIGHT, true, true, 1000, 200, {0, 0, 400, 200}, {400, 0, 600, 200}},
        {400, 200, 300, 100, EDIT_PASTE_RIGHT, false, true, 700, 200, {0, 0, 400, 200}, {400, 0, 300, 100}},
        {400, 200, 300, 100, EDIT_PASTE_LEFT, false, true, 700, 200, {300, 0, 400, 200}, {0, 0, 300, 100}},
        {400, 200, 300, 100, EDIT_PASTE_BELOW, true, true, 400, 333, {0, 0, 400, 200}, {0, 200, 400, 133}},
        {400, 200, 300, 100, EDIT_PASTE_ABOVE, false, true, 400, 300, {0, 100, 400, 200}, {0, 0, 300, 100}},
        {20000, 100, 20000, 100, EDIT_PASTE_RIGHT, false, false, 0, 0, {}, {}},  // 40000 wide
        {8000, 8000, 10, 10, EDIT_PASTE_RIGHT, true, false, 0, 0, {}, {}},   // 16000 x 8000 > 64 M pixels
        {100, 32768, 1, 1, EDIT_PASTE_RIGHT, true, false, 0, 0, {}, {}},     // part 32768 wide: 32868 in all
        {100, 32768, 1, 32768, EDIT_PASTE_RIGHT, true, true, 101, 32768, {0, 0, 100, 32768}, {100, 0, 1, 32768}},
        {10, 10, 10, 10, 4, false, false, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        EditBesideLayout l;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " + " << c.pw << "x" << c.ph << " side " << c.side);
        // ASSERT ends the test on a wrong result, so a refused case is never read as a layout. On
        // refusal the rows expect zero sizes and default rectangles.
        ASSERT_EQ(edit_paste_beside_layout(c.w, c.h, c.pw, c.ph, c.side, c.fit, &l), c.ok);
        EXPECT_EQ(l.width, c.rw);
        EXPECT_EQ(l.height, c.rh);
        EXPECT_TRUE(same(l.shown, c.shown));
        EXPECT_TRUE(same(l.pasted, c.pasted));
    }
}

// The strip is scaled by 400/1 to 400 x 40000, which passes the 32768-pixel side limit.
TEST(ClipPasteRules, FitTooTallPartRefused)
{
    // Fitting a 1 x 100 strip below a 400-wide image makes it 40000 high.
    EditBesideLayout l;
    EXPECT_FALSE(edit_paste_beside_layout(400, 10, 1, 100, EDIT_PASTE_BELOW, true, &l));
}

TEST(EditSettings, RulesAndFillColour)
{
    // The first value keeps only its low 24 bits, 0x345678. The undo count 0 becomes 10, as does
    // 25, while 20 stays 20. edit_fill_argb puts the stored colour's low byte into red and adds an
    // opaque alpha.
    EditSettings s = edit_settings_from_values(0x12345678, 0, 7, 0, 0);
    EXPECT_EQ(s.cut_fill_color, 0x345678u);
    EXPECT_EQ(s.paste_append_fit, 1);
    EXPECT_EQ(s.undo_steps, 10u);
    EXPECT_EQ(edit_fill_argb(s), 0xFF785634u);  // red 0x78, green 0x56, blue 0x34
    EXPECT_EQ(edit_settings_from_values(0, 0, 0, 0, 25).undo_steps, 10u);
    EXPECT_EQ(edit_settings_from_values(0, 0, 0, 0, 20).undo_steps, 20u);
    EXPECT_EQ(edit_fill_argb(edit_settings_from_values(0xFFFFFF, 3, 0, 0, 1)), 0u);
}
