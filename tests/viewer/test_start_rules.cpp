/*
 * Tests two start-up rules: whether the interface starts in English from the system language flag
 * and a stored code, and how the first window size scales with DPI and is cut to the work area.
 */
#include <gtest/gtest.h>

#include "viewer/viewer_start_rules.h"

namespace {

TEST(ViewerStart, LanguageChoice)
{
    struct Case {
        int german_ui;
        const wchar_t* stored;
        int english;
    } cases[] = {
        {1, nullptr, 0}, {0, nullptr, 1},
        {1, L"EN", 1},   {1, L"en", 1},  {0, L"De", 0},
        {1, L"fr", 0},   {0, L"fr", 1},  {0, L"", 1},
        {1, L"enx", 0},  {0, L"d", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_choose_english(c.german_ui, c.stored), c.english) << (c.stored ? c.stored : L"(none)");
}

TEST(ViewerStart, InitialSizeIsScaledAndCutToTheWorkArea)
{
    // At 96 DPI the size is 780 × 500; at 144 it scales by 1.5 to 1170 × 750, and the height is
    // cut to 728.
    const ViewerSize at144 = viewer_initial_size(144, 1366, 728);
    EXPECT_EQ(at144.width, 1170);
    EXPECT_EQ(at144.height, 728);
    const ViewerSize at96 = viewer_initial_size(96, 1920, 1040);
    EXPECT_EQ(at96.width, 780);
    EXPECT_EQ(at96.height, 500);
    const ViewerSize odd = viewer_initial_size(120, 4000, 4000);  // 975 × 625 exactly
    EXPECT_EQ(odd.width, 975);
    EXPECT_EQ(odd.height, 625);
}

}  // namespace
