// Centring a window on its owner inside the owner's work area.
#include <gtest/gtest.h>

#include "core/ui_place_rules.h"

namespace {

// Checks ui_center_rect, which centres a width by height rectangle on the owner and keeps it
// inside the work area. For example, in the "centred" row the owner 100..500 by 100..400 has its
// centre at (300,250), so a 200 by 100 window starts at (200,200). A window too near an edge is
// moved inside, and one larger than the area is cut to the area on that axis only.
TEST(PlaceRules, CentreOnOwnerInsideTheWorkArea)
{
    struct Row {
        const char* what;
        int width, height;
        UiRect owner, work, placed;
    };
    const UiRect screen = {0, 0, 1600, 1200};
    const Row rows[] = {
        {"centred", 200, 100, {100, 100, 500, 400}, screen, {200, 200, 400, 300}},
        {"larger than the work area", 2000, 1500, {100, 100, 500, 400}, screen, {0, 0, 1600, 1200}},
        {"owner at the right edge", 400, 200, {1500, 100, 1700, 300}, screen, {1200, 100, 1600, 300}},
        {"owner above and left of the area", 400, 300, {-300, -200, -100, 0}, screen, {0, 0, 400, 300}},
        {"second monitor", 300, 200, {1700, 100, 1900, 300}, {1600, 0, 3520, 1040}, {1650, 100, 1950, 300}},
        {"taller than a second monitor", 300, 2000, {1700, 100, 1900, 300}, {1600, 0, 3520, 1040},
         {1650, 0, 1950, 1040}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const UiRect r = ui_center_rect(row.width, row.height, row.owner, row.work);
        EXPECT_EQ(r.left, row.placed.left);
        EXPECT_EQ(r.top, row.placed.top);
        EXPECT_EQ(r.right, row.placed.right);
        EXPECT_EQ(r.bottom, row.placed.bottom);
    }
}

}  // namespace
