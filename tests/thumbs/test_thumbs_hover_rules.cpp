// The hover preview's arithmetic: where the popup goes for a cursor on any
// monitor (screen edges, a work area left of or above the primary one, a
// picture larger than the work area), the 500-pixel fit, and the delay
// counted on 32-bit ticks.
#include <gtest/gtest.h>

#include <cstdint>

#include "thumbs/thumbs_hover_rules.h"

TEST(ThumbHoverPlace, BesideTheCursorOrAgainstTheWorkAreaEdges)
{
    const ThumbHoverRect full_hd = {0, 0, 1920, 1080};
    // Each expected rectangle is two pixels wider and taller than the picture and starts 18 pixels
    // right of and 20 below the cursor; when it would cross the right or bottom edge it is pushed
    // back inside, so 1700+18+502 passes 1920, giving right 1920 and left 1418.
    const struct {
        const char* name;
        int32_t x, y, width, height;
        ThumbHoverRect work, expected;
    } cases[] = {
        {"room right and below", 100, 100, 500, 375, full_hd, {118, 120, 620, 497}},
        {"last x that still opens right", 1400, 100, 500, 375, full_hd, {1418, 120, 1920, 497}},
        {"near the right edge: left of the cursor", 1700, 100, 500, 375, full_hd, {1418, 120, 1920, 497}},
        {"near the bottom edge: above", 100, 900, 375, 500, full_hd, {118, 578, 495, 1080}},
        {"bottom-right corner", 1910, 1070, 200, 100, full_hd, {1718, 978, 1920, 1080}},
        {"last y that still opens below", 100, 558, 375, 500, full_hd, {118, 578, 495, 1080}},
        {"first y that opens above", 100, 559, 375, 500, full_hd, {118, 578, 495, 1080}},
        {"monitor left of the primary", -300, 500, 500, 500, {-1920, -200, 0, 880}, {-502, 378, 0, 880}},
        {"monitor above-left, room", -1900, -1070, 500, 500, {-1920, -1080, 0, 0}, {-1882, -1050, -1380, -548}},
        {"picture larger than the work area", 10, 10, 500, 500, {0, 0, 400, 300}, {0, 0, 502, 502}},
        {"larger, on a monitor left of the primary", -50, -50, 800, 800, {-640, -480, 0, 0}, {-640, -480, 162, 322}},
    };
    for (const auto& c : cases) {
        // A picture larger than the work area is pinned to the work area's left and top edges and
        // overflows the other two, as in the 400x300 case.
        const ThumbHoverRect r = thumbs_hover_place(c.x, c.y, c.width, c.height, c.work);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

TEST(ThumbHoverFit, LongerSideAtMost500)
{
    // The longer side becomes 500 and the other is scaled and rounded down, but not below 1:
    // 1000x999 gives 499 and 60000x10 gives 1, while a zero side yields 0x0.
    const struct {
        uint32_t width, height, fit_width, fit_height;
    } cases[] = {
        {4000, 3000, 500, 375}, {3000, 4000, 375, 500}, {500, 500, 500, 500}, {16, 32, 16, 32},
        {1000, 1, 500, 1},      {60000, 10, 500, 1},    {0, 5, 0, 0},          {1000, 999, 500, 499},
    };
    for (const auto& c : cases) {
        // Starting both outputs at 7 shows that the call writes them, even for the 0x5 input.
        uint32_t w = 7, h = 7;
        thumbs_hover_fit(c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.fit_width) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fit_height) << c.width << "x" << c.height;
    }
}

TEST(ThumbHoverDelay, SecondsClampedAndTicksWrapping)
{
    // A setting of 0 waits 1000 ms, and 99 is clamped to 30 seconds like 30 itself; a since value
    // of 0xFFFFFF00 makes since + waited wrap past zero, and the 3000 ms case still passes.
    const struct {
        uint32_t setting, since, waited_ms;
        bool passed;
    } cases[] = {
        {0, 1000, 999, false},         {0, 1000, 1000, true},         {3, 5, 2999, false},
        {3, 5, 3000, true},            {99, 0, 29999, false},         {99, 0, 30000, true},
        {30, 0, 29999, false},         {3, 0xFFFFFF00u, 2999, false}, {3, 0xFFFFFF00u, 3000, true},
    };
    // The current tick is built as since + waited, so the call sees only the wrapped 32-bit value.
    for (const auto& c : cases)
        EXPECT_EQ(thumbs_hover_delay_passed(c.since, c.since + c.waited_ms, c.setting), c.passed)
            << "setting " << c.setting << ", waited " << c.waited_ms;
}
