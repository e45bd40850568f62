// The column choice of Tamsel's about dialog with injected name widths.
#include <gtest/gtest.h>

#include "tamsel/tamsel_about_rules.h"

TEST(TamselAboutRules, TwoColumnsWhileTheyFitOneColumnAndAtMost890PixelsOtherwise)
{
    const struct {
        int first, second, credit, frame;
        int two, text_width, client_width, column0;
    } cases[] = {
        // Short names: two columns, the text column at its least 265.
        {100, 90, 200, 16, 1, 265, 128 + 118 + 265 + 58, 128},
        // A long credit line widens the text column.
        {100, 90, 400, 16, 1, 408, 128 + 118 + 408 + 58, 128},
        // Exactly at the cap the columns still fit (sum + 9 < W - w - 48).
        {272, 223, 200, 16, 1, 265, 874, 300},
        // Long names: capped at 890 with the frame, one column of 34.
        {400, 380, 200, 16, 0, 874 * 2 / 5, 874, 874 - 874 * 2 / 5 - 48},
        {2000, 2000, 2000, 30, 0, 860 * 2 / 5, 860, 860 - 860 * 2 / 5 - 48},
    };
    for (const auto& c : cases) {
        const TamselAboutColumns got = tamsel_about_columns(c.first, c.second, c.credit, c.frame);
        EXPECT_EQ(got.two_columns, c.two) << c.first;
        EXPECT_EQ(got.text_width, c.text_width) << c.first;
        EXPECT_EQ(got.client_width, c.client_width) << c.first;
        EXPECT_EQ(got.column_width[0], c.column0) << c.first;
        EXPECT_EQ(got.rows, c.two ? 17 : 34);
        EXPECT_LE(got.client_width + c.frame, 890);
        // Everything stays inside the client area.
        const int right = got.text_width + 30 + got.column_width[0] + (c.two ? 10 + got.column_width[1] : 0);
        EXPECT_LE(right, got.client_width);
    }
    EXPECT_EQ(tamsel_about_content_bottom(16, 17, 100), 16 + 17 * 21 + 41);
    EXPECT_EQ(tamsel_about_content_bottom(16, 17, 500), 512);
}
