// The automatic corrections' decisions on plain pixel buffers: the contrast
// stretch of a ramp, the cases that must come back bit-identical, the frame
// that "I'm Feeling Lucky" leaves out of its statistics, the colour-cast
// gains and the clamping of the region.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/edit_auto_rules.h"

namespace {

// Test image that owns its pixel bytes and a PixelView pointing into them. Copying a Bgra copies
// the vector but leaves view.data aimed at the source's bytes, so a copy must re-point it before
// it is edited.
struct Bgra {
    std::vector<uint8_t> bytes;
    PixelView view;

    // Rows are packed with no padding (stride = width x 4 bytes). Every pixel starts as argb,
    // which defaults to opaque black.
    Bgra(uint32_t width, uint32_t height, uint32_t argb = 0xFF000000u)
        : bytes(static_cast<size_t>(width) * height * 4)
    {
        view.width = width;
        view.height = height;
        view.stride = static_cast<int64_t>(width) * 4;
        view.data = bytes.data();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                set(x, y, argb);
    }
    // Stores argb little-endian, so memory holds blue, green, red, alpha. For example, 0xFF14283C
    // becomes the bytes 3C 28 14 FF: blue 60, green 40, red 20.
    void set(uint32_t x, uint32_t y, uint32_t argb)
    {
        uint8_t* p = image_view_row(view, y) + x * 4;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(argb >> (8 * i));
    }
    // Inverse of set: rebuilds 0xAARRGGBB from the four bytes, so get(x, y) after set(x, y, v)
    // returns v.
    uint32_t get(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = image_view_row(view, y) + x * 4;
        return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
};

// For example, grey(60, 77) packs red = green = blue = 60 under alpha 77 as 0x4D3C3C3C.
uint32_t grey(uint32_t level, uint32_t alpha = 255) { return alpha << 24 | level << 16 | level << 8 | level; }

// Columns of the levels first..last, one level per column.
Bgra ramp(uint32_t first, uint32_t last, uint32_t rows)
{
    // The width is last - first + 1, so ramp(50, 200, ...) is 151 columns wide; last must not be
    // below first.
    Bgra image(last - first + 1, rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < image.view.width; ++x)
            image.set(x, y, grey(first + x));
    return image;
}

TEST(EditAutoAdjust, GreyRampStretchesToTheFullRangeAlikeInAllChannels)
{
    // "I'm Feeling Lucky" counts only the inner columns 7..143 (151 / 20 = 7
    // at either side), levels 57..193.
    struct Case {
        int32_t mode;
        // The input levels expected to land exactly on output 0 and 255.
        int black, white;
    } cases[] = {{EDIT_AUTO_CONTRAST, 50, 200}, {EDIT_AUTO_LUCKY, 57, 193}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const int32_t mode = c.mode;
        Bgra image = ramp(50, 200, 40);
        EditAutoTables tables;
        // The tables only describe the mapping; the image is left unchanged until
        // edit_auto_adjust_view.
        edit_auto_contrast_tables(image.view, mode, &tables);
        // A grey image has the same histogram in every channel, so all three tables must match.
        EXPECT_TRUE(std::equal(tables.blue, tables.blue + 256, tables.green));
        EXPECT_TRUE(std::equal(tables.blue, tables.blue + 256, tables.red));
        EXPECT_EQ(tables.red[c.black], 0);
        // The neighbours of the black and white points prove these are the exact points, not just
        // somewhere inside a clipped range.
        EXPECT_GT(tables.red[c.black + 1], 0);
        EXPECT_EQ(tables.red[c.white], 255);
        EXPECT_LT(tables.red[c.white - 1], 255);
        if (mode == EDIT_AUTO_CONTRAST) {
            EXPECT_EQ(tables.red[125], 128);  // 75 x 255 / 150 = 127.5, rounded half up
        }
        EXPECT_TRUE(std::is_sorted(tables.red, tables.red + 256));

        // A transparent pixel keeps its colour; alpha stays everywhere.
        image.set(3, 7, grey(60, 0));
        image.set(4, 7, grey(60, 77));
        // The tables were taken before the two pixels above were set, and the expectations below
        // reuse them.
        ASSERT_TRUE(edit_auto_adjust_view(image.view, mode));
        // Column 0 (level 50) and column 150 (level 200) sit at or beyond the black and white
        // points in both modes, so they become pure black and white.
        EXPECT_EQ(image.get(0, 0), grey(0));
        EXPECT_EQ(image.get(150, 39), grey(255));
        // Alpha 0 leaves even the colour untouched, while alpha 77 still goes through the table.
        EXPECT_EQ(image.get(3, 7), grey(60, 0));
        EXPECT_EQ(image.get(4, 7), grey(tables.red[60], 77));
    }
}

TEST(EditAutoAdjust, LuckyMovesEachChannelThirtyPercentTowardsItsOwnRange)
{
    // 19 x 19 (no border at this size): 180 dark pixels red 20, green 40,
    // blue 60 and 181 light ones red 220, green 200, blue 180. The common
    // range is 20..220; "I'm Feeling Lucky" takes green to 26..214 and blue
    // to 32..208.
    Bgra image(19, 19);
    // 361 = 19 x 19 pixels. Indices 0..179 get the dark colour and 180..360 the light one.
    for (uint32_t i = 0; i < 361; ++i)
        image.set(i % 19, i / 19, i < 180 ? 0xFF14283Cu : 0xFFDCC8B4u);
    struct Case {
        int32_t mode;
        uint8_t red20, red220, green40, green200, blue60, blue180;
    } cases[] = {
        {EDIT_AUTO_CONTRAST, 0, 255, 26, 230, 51, 204},  // (v - 20) x 255 / 200
        {EDIT_AUTO_LUCKY, 0, 255, 19, 236, 41, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EditAutoTables tables;
        edit_auto_contrast_tables(image.view, c.mode, &tables);
        EXPECT_EQ(tables.red[20], c.red20);
        EXPECT_EQ(tables.red[220], c.red220);
        EXPECT_EQ(tables.green[40], c.green40);
        EXPECT_EQ(tables.green[200], c.green200);
        EXPECT_EQ(tables.blue[60], c.blue60);
        EXPECT_EQ(tables.blue[180], c.blue180);
    }
}

TEST(EditAutoAdjust, NarrowSpreadTransparentAndColourlessRegionsComeBackIdentical)
{
    struct Case {
        const char* name;
        uint32_t first, last;  // a grey ramp
        uint32_t alpha;
        int32_t mode;
        bool changes;
    } cases[] = {
        {"spread 15, contrast", 100, 115, 255, EDIT_AUTO_CONTRAST, false},
        {"spread 15, lucky", 100, 115, 255, EDIT_AUTO_LUCKY, false},
        {"spread 16 is stretched", 100, 116, 255, EDIT_AUTO_CONTRAST, true},
        {"transparent, contrast", 0, 255, 0, EDIT_AUTO_CONTRAST, false},
        {"transparent, lucky", 0, 255, 0, EDIT_AUTO_LUCKY, false},
        {"transparent, colour", 0, 255, 0, EDIT_AUTO_COLOUR, false},
        {"grey has no cast", 0, 255, 255, EDIT_AUTO_COLOUR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bgra image = ramp(c.first, c.last, 20);
        // Keeps each pixel's RGB and replaces only its alpha with the case's.
        for (uint32_t x = 0; x < image.view.width; ++x)
            for (uint32_t y = 0; y < image.view.height; ++y)
                image.set(x, y, (image.get(x, y) & 0xFFFFFFu) | c.alpha << 24);
        const std::vector<uint8_t> before = image.bytes;
        ASSERT_TRUE(edit_auto_adjust_view(image.view, c.mode));
        // Compares the raw bytes, so even a one-level change in any channel counts as a change.
        EXPECT_EQ(image.bytes != before, c.changes);
    }
    // Each channel spans 10 levels, together 20..130: the spread decides,
    // not the common range.
    Bgra offset(11, 4);
    for (uint32_t x = 0; x < 11; ++x)
        for (uint32_t y = 0; y < 4; ++y)
            offset.set(x, y, 0xFF000000u | (20 + x) << 16 | (70 + x) << 8 | (120 + x));
    const std::vector<uint8_t> before = offset.bytes;
    for (int32_t mode : {EDIT_AUTO_CONTRAST, EDIT_AUTO_LUCKY}) {
        ASSERT_TRUE(edit_auto_adjust_view(offset.view, mode));
        EXPECT_EQ(offset.bytes, before) << mode;
    }

    Bgra image(4, 4);
    // Mode 3 is expected to be refused, and so is a default PixelView with no pixels.
    EXPECT_FALSE(edit_auto_adjust_view(image.view, 3));
    EXPECT_FALSE(edit_auto_adjust_view(PixelView{}, EDIT_AUTO_CONTRAST));
}

TEST(EditAutoAdjust, LuckyIgnoresADarkFrameForItsStatisticsButCorrectsIt)
{
    // 100 x 100: a frame of 5 (= 100 / 20) pixels at level 40 around a ramp
    // of 60..180 across the inner 90 columns.
    Bgra image(100, 100);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
            const bool frame = x < 5 || x >= 95 || y < 5 || y >= 95;
            // Inner columns 5..94 give (x - 5) x 120 / 89 = 0..120, so levels 60..180.
            image.set(x, y, grey(frame ? 40 : 60 + (x - 5) * 120 / 89));
        }
    Bgra contrast = image;
    // Without this the copy's view would still write into image's bytes.
    contrast.view.data = contrast.bytes.data();

    ASSERT_TRUE(edit_auto_adjust_view(image.view, EDIT_AUTO_LUCKY));
    EXPECT_EQ(image.get(5, 50), grey(0)) << "the darkest inner level becomes black";
    EXPECT_EQ(image.get(94, 50), grey(255));
    // The frame's level 40 lies below the lucky black point of 60, so it clamps to 0.
    EXPECT_EQ(image.get(0, 0), grey(0)) << "the frame itself is corrected";
    EXPECT_EQ(image.get(50, 97), grey(0));

    // Automatic contrast counts the frame: the inner ramp does not reach black.
    ASSERT_TRUE(edit_auto_adjust_view(contrast.view, EDIT_AUTO_CONTRAST));
    EXPECT_EQ(contrast.get(0, 0), grey(0));
    // With the frame counted the range is 40..180, so level 60 maps to 20 x 255 / 140 = 36.4.
    EXPECT_GT(contrast.get(5, 50) & 0xFF, 30u);
}

TEST(EditAutoAdjust, ColourCastGainsWorkAgainstTheCastWithinTheirLimits)
{
    struct Case {
        const char* name;
        uint32_t argb;
        double red_min, red_max, blue_min, blue_max;
    } cases[] = {
        {"mild warm", 0xFF96785Au, 0.75, 0.99, 1.01, 4.0 / 3.0},  // R 150, G 120, B 90
        {"strong warm", 0xFFC8966Eu, 0.75, 0.99, 4.0 / 3.0, 4.0 / 3.0},  // R 200, G 150, B 110
        {"cool", 0xFF5A78A0u, 1.01, 4.0 / 3.0, 0.75, 0.99},
        {"neutral", 0xFF808080u, 1.0, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A uniform image: every pixel carries the same cast.
        Bgra image(30, 20, c.argb);
        EditColourGains gains;
        ASSERT_TRUE(edit_colour_cast_gains(image.view, &gains));
        EXPECT_GE(gains.red, c.red_min);
        EXPECT_LE(gains.red, c.red_max);
        EXPECT_GE(gains.blue, c.blue_min);
        EXPECT_LE(gains.blue, c.blue_max);
        for (double gain : {gains.red, gains.green, gains.blue}) {
            EXPECT_GE(gain, 0.75);
            EXPECT_LE(gain, 4.0 / 3.0);
        }
        EditAutoTables tables;
        // The correction tables must scale each channel by its gain to within half a level.
        effect_estimate_colour_cast(image.view, &tables);
        const uint32_t red = c.argb >> 16 & 0xFF, blue = c.argb & 0xFF;
        EXPECT_NEAR(tables.red[red], red * gains.red, 0.5);
        EXPECT_NEAR(tables.blue[blue], blue * gains.blue, 0.5);
    }

    // A warm cast on mid-tones; saturated and very dark pixels beside it do
    // not count, and the correction lowers red and raises blue everywhere.
    Bgra image(30, 20, 0xFF96785Au);
    // A fully saturated red pixel and a near-black one, both expected to be left out of the
    // estimate.
    image.set(0, 0, 0xFFFF0000u);
    image.set(1, 0, 0xFF050505u);
    ASSERT_TRUE(edit_auto_adjust_view(image.view, EDIT_AUTO_COLOUR));
    const uint32_t after = image.get(10, 10);
    EXPECT_LT(after >> 16 & 0xFF, 150u);
    EXPECT_GT(after & 0xFF, 90u);
    // Alpha is preserved by the colour correction.
    EXPECT_EQ(after >> 24, 0xFFu);

    // Only saturated pixels: nothing to estimate, no failure either.
    Bgra saturated(8, 8, 0xFFFF2000u);
    EditColourGains none;
    // An all-saturated image yields no estimate; the gains are still left at a neutral 1.0.
    EXPECT_FALSE(edit_colour_cast_gains(saturated.view, &none));
    EXPECT_EQ(none.red, 1.0);
}

TEST(EditAutoAdjust, HistogramsWeighEachPixelByItsAlpha)
{
    Bgra image(3, 1);
    image.set(0, 0, 0xFF0A141Eu);  // red 10, green 20, blue 30
    // Weights follow alpha: the opaque pixel counts 255, alpha 1 counts 1 and alpha 0 counts
    // nothing. Total 256.
    image.set(1, 0, 0x01C8C8C8u);
    image.set(2, 0, 0x00323232u);
    uint64_t histograms[3][256] = {};
    EXPECT_EQ(edit_auto_histograms(image.view, PixelRect{0, 0, 3, 1}, histograms), 256u);
    // Index 0 holds blue and index 2 holds red, matching the byte order in memory.
    EXPECT_EQ(histograms[0][30], 255u);
    EXPECT_EQ(histograms[1][20], 255u);
    EXPECT_EQ(histograms[2][10], 255u);
    EXPECT_EQ(histograms[2][200], 1u);
    EXPECT_EQ(histograms[2][50], 0u);
    // x 1 plus width 3 reaches column 4 on a 3-wide image, so the area is refused and the total
    // weight is 0.
    EXPECT_EQ(edit_auto_histograms(image.view, PixelRect{1, 0, 3, 1}, histograms), 0u) << "area outside";
}

TEST(EditAutoAdjust, RegionIsClampedToTheImage)
{
    struct Case {
        uint32_t width, height;
        bool selection;
        int64_t left, top, right, bottom;
        bool ok;
        PixelRect region;
    } cases[] = {
        {16, 12, false, 0, 0, 0, 0, true, {0, 0, 16, 12}},
        {16, 12, true, 2, 3, 10, 9, true, {2, 3, 8, 6}},
        {16, 12, true, -10, -5, 20, 30, true, {0, 0, 16, 12}},
        {16, 12, true, 8, -5, 40, 4, true, {8, 0, 8, 4}},
        {16, 12, true, 16, 0, 30, 12, false, {}},      // wholly right of the image
        {16, 12, true, -30, -30, -1, -1, false, {}},   // wholly above and left
        {16, 12, true, 5, 5, 5, 9, false, {}},         // empty
        {16, 12, true, 9, 5, 3, 9, false, {}},         // reversed
        {16, 12, true, INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, true, {0, 0, 16, 12}},
        {0, 12, false, 0, 0, 0, 0, false, {}},
        {32769, 1, false, 0, 0, 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        // Seeded with non-zero values so a failure is seen to reset the region to zeros.
        PixelRect region{1, 1, 1, 1};
        EXPECT_EQ(edit_auto_region(c.width, c.height, c.selection, c.left, c.top, c.right, c.bottom, &region), c.ok);
        EXPECT_EQ(region.x, c.region.x);
        EXPECT_EQ(region.y, c.region.y);
        EXPECT_EQ(region.width, c.region.width);
        EXPECT_EQ(region.height, c.region.height);
    }

    // The region's own view: only its pixels change.
    Bgra image = ramp(50, 200, 10);
    PixelView part;
    // The view covers columns 10..109 and rows 2..6, which hold levels 60..159.
    ASSERT_TRUE(edit_auto_region_view(image.view, PixelRect{10, 2, 100, 5}, &part));
    ASSERT_TRUE(edit_auto_adjust_view(part, EDIT_AUTO_CONTRAST));
    // The region's own extremes, 60 and 159, become black and white. The pixels just outside (row
    // 1 and column 110) keep their levels.
    EXPECT_EQ(image.get(10, 2), grey(0));
    EXPECT_EQ(image.get(109, 6), grey(255));
    EXPECT_EQ(image.get(10, 1), grey(60));
    EXPECT_EQ(image.get(110, 2), grey(160));
    // Columns 100..159 run past the 151-wide image, so the region view is refused.
    EXPECT_FALSE(edit_auto_region_view(image.view, PixelRect{100, 0, 60, 1}, &part));
}

}  // namespace
