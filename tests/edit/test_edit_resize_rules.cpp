/*
 * Drives the resize dialog's rules as plain functions, with no window. Field text is read into
 * ResizeOptions per mode, failing reads must leave the output as it was, and start options and
 * start dpi are derived from an image. Spin steps clamp per mode, and mode presets, labels,
 * standard sizes and the aspect-kept other side are checked too. Every reading test starts from
 * base(), which holds 1000 x 500 at 72 dpi.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit/edit_resize_rules.h"

namespace {

ResizeOptions base()
{
    ResizeOptions o = edit_resize_start_options(1000, 500, 72.0);
    o.dpi = 72;
    return o;
}

// Keep aspect is on and filter index 0 is used. The dpi text "300" is only used when set_dpi is
// turned on.
ResizeFieldInput fields(int32_t mode, const wchar_t* v1, const wchar_t* v2)
{
    ResizeFieldInput in{};
    in.mode_index = mode;
    in.filter_index = 0;
    in.keep_aspect = 1;
    in.value1 = v1;
    in.value2 = v2;
    in.dpi = L"300";
    return in;
}

TEST(ResizeFieldReader, ValuesByMode)
{
    struct Case {
        int32_t mode;
        const wchar_t* v1;
        const wchar_t* v2;
        bool ok;
        double value1, value2;
    };
    // Decimal comma and surrounding white space are accepted, while zero, negative, non-finite,
    // overflowing, doubly separated, empty or too long text is refused. Sizes stop at 32768 and
    // percent at 3200. Megapixels stop at 64 and ignore the second field, storing 1, as mode 2
    // does too.
    const Case cases[] = {
        {0, L"12,5", L"7", true, 12.5, 7},
        {0, L" 640 ", L"480\t", true, 640, 480},
        {0, L"0", L"7", false, 0, 0},
        {0, L"-1", L"7", false, 0, 0},
        {0, L"abc", L"7", false, 0, 0},
        {0, L"inf", L"7", false, 0, 0},
        {0, L"nan", L"7", false, 0, 0},
        {0, L"1e309", L"7", false, 0, 0},
        {0, L"12,5,3", L"7", false, 0, 0},
        {0, L"", L"7", false, 0, 0},
        {0, L"123456789012", L"7", false, 0, 0},
        {0, L"32768", L"32768", true, 32768, 32768},
        {0, L"32768.01", L"7", false, 0, 0},
        {0, L"100", L"abc", false, 0, 0},
        {1, L"3200", L"3200", true, 3200, 3200},
        {1, L"3200.1", L"50", false, 0, 0},
        {1, L"50", L"3200.1", false, 0, 0},
        {4, L"800", L"0", false, 0, 0},
        {5, L"64", L"junk", true, 64, 1},
        {5, L"64.01", L"1", false, 0, 0},
        {5, L"0,01", L"", true, 0.01, 1},
        {2, L"1280", L"", true, 1280, 1},
        {3, L"33000", L"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const ResizeFieldInput in = fields(c.mode, c.v1, c.v2);
        const ResizeOptions start = base();
        ResizeOptions out = start;
        // A sentinel that only a successful read may overwrite.
        out.value1 = -99;
        EXPECT_EQ(edit_resize_read_size(&in, &start, 0, &out), c.ok) << c.mode << " " << c.v1 << " " << c.v2;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out.value1, c.value1) << c.v1;
            EXPECT_DOUBLE_EQ(out.value2, c.value2) << c.v2;
            EXPECT_EQ(out.mode, c.mode);
        } else {
            EXPECT_EQ(out.value1, -99) << "untouched on failure";
        }
    }
}

TEST(ResizeFieldReader, FilterChecksDpiAndBatch)
{
    const ResizeOptions start = base();
    ResizeOptions out{};
    ResizeFieldInput in = fields(0, L"10", L"10");
    // Filter indexes map in reverse, 0..3 to filters 3..0, and edit_resize_index_from_filter gives
    // the inverse.
    const int32_t filters[4] = {3, 2, 1, 0};
    for (int32_t index = 0; index < 4; ++index) {
        in.filter_index = index;
        ASSERT_TRUE(edit_resize_read_size(&in, &start, 0, &out));
        EXPECT_EQ(out.filter, filters[index]);
        EXPECT_EQ(edit_resize_index_from_filter(filters[index]), index);
    }
    in.filter_index = 4;
    EXPECT_FALSE(edit_resize_read_size(&in, &start, 0, &out));
    in.filter_index = 0;
    in.mode_index = 6;
    EXPECT_FALSE(edit_resize_read_size(&in, &start, 0, &out));
    in.mode_index = 0;

    // The dpi: required with set dpi, else a readable number is taken over.
    in.set_dpi = 1;
    for (const wchar_t* bad : {L"0", L"9601", L"", L"12a"}) {
        in.dpi = bad;
        EXPECT_FALSE(edit_resize_read_size(&in, &start, 0, &out)) << bad;
    }
    in.dpi = L"9600";
    ASSERT_TRUE(edit_resize_read_size(&in, &start, 0, &out));
    EXPECT_EQ(out.dpi, 9600u);
    EXPECT_EQ(out.set_dpi, 1);
    in.set_dpi = 0;
    // Without set_dpi, a readable number is taken over even when out of range, like 0. Unreadable
    // text keeps the start's 72.
    in.dpi = L"0";
    ASSERT_TRUE(edit_resize_read_size(&in, &start, 0, &out));
    EXPECT_EQ(out.dpi, 0u);
    in.dpi = L"x";
    ASSERT_TRUE(edit_resize_read_size(&in, &start, 0, &out));
    EXPECT_EQ(out.dpi, 72u);

    in.shrink_only = 1;
    in.enlarge_only = 1;
    EXPECT_FALSE(edit_resize_read_size(&in, &start, 0, &out));
    in.enlarge_only = 0;
    in.linear_light = 1;
    ASSERT_TRUE(edit_resize_read_size(&in, &start, 0, &out));
    EXPECT_EQ(out.shrink_only, 1);
    EXPECT_EQ(out.linear_light, 1);
    EXPECT_EQ(out.leading_side, 0);
    // The third argument 1 stores the leading side as -1, as batch mode does in the dialog.
    ASSERT_TRUE(edit_resize_read_size(&in, &start, 1, &out));
    EXPECT_EQ(out.leading_side, -1);
}

TEST(ResizeStart, DpiAndOptions)
{
    // 0, over 9600 and NaN fall back to 96. 299.6 rounds to 300, and 1 and 9600 are kept.
    EXPECT_EQ(edit_resize_start_dpi(0.0), 96u);
    EXPECT_EQ(edit_resize_start_dpi(20000.0), 96u);
    EXPECT_EQ(edit_resize_start_dpi(std::numeric_limits<double>::quiet_NaN()), 96u);
    EXPECT_EQ(edit_resize_start_dpi(299.6), 300u);
    EXPECT_EQ(edit_resize_start_dpi(1.0), 1u);
    EXPECT_EQ(edit_resize_start_dpi(9600.0), 9600u);
    const ResizeOptions o = edit_resize_start_options(1000, 500, 72.0);
    EXPECT_EQ(o.value1, 1000);
    EXPECT_EQ(o.value2, 500);
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.filter, RESIZE_FILTER_LANCZOS3);
    EXPECT_EQ(o.keep_aspect, 1);
    EXPECT_EQ(o.leading_side, 0);
    EXPECT_EQ(o.shrink_only | o.enlarge_only | o.linear_light | o.set_dpi, 0);
    EXPECT_EQ(o.dpi, 72u);
}

TEST(ResizeSteps, ClampPerMode)
{
    // Megapixels step by 0.1 between 0.01 and 64, and percent clamps to 0.01..3200. Size does not
    // go below 1, and box does not go above 32768. With the last argument true the ceiling is
    // 9600, even in percent mode. With the second argument false, 0 stepped up gives 2.
    EXPECT_NEAR(edit_resize_step(0.05, true, -1, RESIZE_MODE_MEGAPIXELS, false), 0.01, 1e-12);
    EXPECT_NEAR(edit_resize_step(4.0, true, 1, RESIZE_MODE_MEGAPIXELS, false), 4.1, 1e-12);
    EXPECT_DOUBLE_EQ(edit_resize_step(63.95, true, 1, RESIZE_MODE_MEGAPIXELS, false), 64.0);
    EXPECT_DOUBLE_EQ(edit_resize_step(0.5, true, -1, RESIZE_MODE_PERCENT, false), 0.01);
    EXPECT_DOUBLE_EQ(edit_resize_step(3200, true, 1, RESIZE_MODE_PERCENT, false), 3200);
    EXPECT_DOUBLE_EQ(edit_resize_step(1, true, -1, RESIZE_MODE_SIZE, false), 1);
    EXPECT_DOUBLE_EQ(edit_resize_step(32768, true, 1, RESIZE_MODE_BOX, false), 32768);
    EXPECT_DOUBLE_EQ(edit_resize_step(9600, true, 1, RESIZE_MODE_PERCENT, true), 9600);
    EXPECT_DOUBLE_EQ(edit_resize_step(0, false, 1, RESIZE_MODE_SIZE, true), 2);
}

TEST(ResizeDialogRules, PresetsLabelsAspect)
{
    double a = 0, b = 0;
    bool set2 = false;
    // Percent presets 100/100, and megapixels preset 4/4 for 1000 x 500. Short side sets only the
    // first value, 1280. Size takes the image's size, or 1280/1280 when the size is 0 x 0.
    edit_resize_mode_preset(RESIZE_MODE_PERCENT, 1000, 500, &a, &b, &set2);
    EXPECT_TRUE(set2 && a == 100 && b == 100);
    edit_resize_mode_preset(RESIZE_MODE_MEGAPIXELS, 1000, 500, &a, &b, &set2);
    EXPECT_TRUE(set2 && a == 4 && b == 4);
    b = 7;
    edit_resize_mode_preset(RESIZE_MODE_SHORT_SIDE, 1000, 500, &a, &b, &set2);
    EXPECT_TRUE(!set2 && a == 1280);
    edit_resize_mode_preset(RESIZE_MODE_BOX, 1000, 500, &a, &b, &set2);
    EXPECT_TRUE(set2 && a == 1280 && b == 1280);
    edit_resize_mode_preset(RESIZE_MODE_SIZE, 1000, 500, &a, &b, &set2);
    EXPECT_TRUE(set2 && a == 1000 && b == 500);
    edit_resize_mode_preset(RESIZE_MODE_SIZE, 0, 0, &a, &b, &set2);
    EXPECT_TRUE(set2 && a == 1280 && b == 1280);

    EXPECT_STREQ(edit_resize_label1(1), L"Breite (%)");
    EXPECT_STREQ(edit_resize_label1(2), L"Seite (Pixel)");
    EXPECT_STREQ(edit_resize_label1(3), L"Seite (Pixel)");
    EXPECT_STREQ(edit_resize_label1(5), L"Megapixel");
    EXPECT_STREQ(edit_resize_label1(4), L"Breite (Pixel)");
    EXPECT_STREQ(edit_resize_label2(1), L"Höhe (%)");
    EXPECT_STREQ(edit_resize_label2(0), L"Höhe (Pixel)");

    uint32_t w = 0, h = 0;
    // Index 0 has no standard size, and index 7 is 3840 x 2160.
    EXPECT_FALSE(edit_resize_standard_size(0, &w, &h));
    ASSERT_TRUE(edit_resize_standard_size(7, &w, &h));
    EXPECT_EQ(w, 3840u);
    EXPECT_EQ(h, 2160u);

    double other = 0;
    // Width 400 of 1000 x 500 gives height 400 x 500 / 1000 = 200, and with the sixth argument
    // true height 100 gives width 200. In mode 1 a percentage carries over unchanged. A third
    // argument of 1 in mode 0, a zero size, keep aspect off or mode 4 give no result.
    ASSERT_TRUE(edit_resize_aspect_other(0, 1, 0, 1000, 500, false, 400, &other));
    EXPECT_DOUBLE_EQ(other, 200);
    ASSERT_TRUE(edit_resize_aspect_other(0, 1, 0, 1000, 500, true, 100, &other));
    EXPECT_DOUBLE_EQ(other, 200);
    ASSERT_TRUE(edit_resize_aspect_other(1, 1, 1, 0, 0, true, 50, &other));
    EXPECT_DOUBLE_EQ(other, 50);
    EXPECT_FALSE(edit_resize_aspect_other(0, 1, 1, 1000, 500, false, 400, &other));
    EXPECT_FALSE(edit_resize_aspect_other(0, 1, 0, 0, 0, false, 400, &other));
    EXPECT_FALSE(edit_resize_aspect_other(0, 0, 0, 1000, 500, false, 400, &other));
    EXPECT_FALSE(edit_resize_aspect_other(4, 1, 0, 1000, 500, false, 400, &other));
}

}  // namespace
