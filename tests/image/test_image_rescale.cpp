/*
 * Checks image_rescale_over_checker, which scales a source view into a display rectangle of a
 * target view, lays it over a grey checkerboard and writes only where the display meets the clip
 * rectangle. Each test builds a Pixels source and a Pixels target filled with kMarker, calls the
 * function, then reads pixels back through at() and the channel helpers. The cases cover averaging
 * of fine detail, exact flat colour at many scales, checker placement when the display starts off
 * the target, alpha-weighted colour, clipping, and the false result for cancel and bad input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "image/image_rescale.h"

namespace {

// Targets are filled with this first, so any pixel still equal to it after a call lies outside
// what the call wrote.
constexpr uint32_t kMarker = 0x12345678;  // what the target holds where nothing was written

// Owns a tightly packed image of 32-bit pixels and hands out a PixelView onto it; the view borrows
// the vector's storage, so it must not outlive the Pixels object.
struct Pixels {
    uint32_t width, height;
    std::vector<uint32_t> data;  // 0xAARRGGBB, i.e. B, G, R, A in memory
    // The element count is multiplied in size_t so that width times height cannot wrap in 32 bits.
    Pixels(uint32_t w, uint32_t h, uint32_t fill) : width(w), height(h), data(static_cast<size_t>(w) * h, fill) {}
    PixelView view()
    {
        PixelView v;
        v.data = reinterpret_cast<uint8_t*>(data.data());
        v.width = width;
        v.height = height;
        // Four bytes per pixel and no padding; a positive stride makes row 0 the first row in
        // memory.
        v.stride = static_cast<int64_t>(width) * 4;
        return v;
    }
    // Row-major index: pixel (3, 2) of a 64-wide image is element 2 x 64 + 3 = 131.
    uint32_t& at(uint32_t x, uint32_t y) { return data[static_cast<size_t>(y) * width + x]; }
};

// Opaque grey with equal channels, e.g. grey(205) = 0xFFCDCDCD.
uint32_t grey(uint32_t g) { return 0xFF000000u | g << 16 | g << 8 | g; }
uint32_t red(uint32_t c) { return c >> 16 & 0xFF; }
uint32_t green(uint32_t c) { return c >> 8 & 0xFF; }
uint32_t blue(uint32_t c) { return c & 0xFF; }

TEST(ImageRescale, FinePatternAveragesInsteadOfAliasing)
{
    // One-pixel black and white checkerboard, halved: nearest neighbour would
    // pick all black or all white; the widened filter gives even grey.
    Pixels src(64, 64, 0);
    // (x + y) & 1 flips at every step in either direction, so each pixel differs from its four
    // neighbours.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            src.at(x, y) = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    Pixels dst(32, 32, kMarker);
    ASSERT_TRUE(image_rescale_over_checker(src.view(), dst.view(), {0, 0, 32, 32}, {0, 0, 32, 32}, nullptr));
    // Only the inner 28 x 28 pixels are checked; the two-pixel margin at each edge is left out of
    // the assertion.
    for (uint32_t y = 2; y < 30; ++y)
        for (uint32_t x = 2; x < 30; ++x) {
            const uint32_t c = dst.at(x, y);
            // The mean of 0 and 255 is 127.5, so either 127 or 128 passes with the tolerance of 1.
            ASSERT_NEAR(static_cast<int>(red(c)), 128, 1) << x << "," << y;
            // Equal red and blue means the result is neutral grey with no colour cast.
            ASSERT_EQ(red(c), blue(c));
            // An opaque source stays opaque, so none of the checkerboard should show through.
            ASSERT_EQ(c >> 24, 0xFFu);
        }
}

TEST(ImageRescale, FlatColourStaysExactAtEveryScaleAndEdge)
{
    Pixels src(90, 70, 0xFF2596DCu);
    // Display sizes cover strong reduction (90 to 13), halving, one pixel short of the source,
    // doubling, and a single pixel placed away from the origin.
    const PixelRect displays[] = {{0, 0, 13, 10}, {0, 0, 45, 35}, {0, 0, 89, 69}, {0, 0, 180, 140}, {3, 4, 1, 1}};
    for (const PixelRect& d : displays) {
        Pixels dst(200, 150, kMarker);
        // The clip is the whole target, so every pixel of the display is written.
        ASSERT_TRUE(image_rescale_over_checker(src.view(), dst.view(), d, {0, 0, 200, 150}, nullptr));
        for (int y = d.y; y < d.y + d.height; ++y)
            for (int x = d.x; x < d.x + d.width; ++x)
                ASSERT_EQ(dst.at(x, y), 0xFF2596DCu) << d.width << "x" << d.height << " at " << x << "," << y;
        // The column just past the display's right edge, in its top row, must still hold the
        // marker.
        EXPECT_EQ(dst.at(d.x + d.width, d.y), kMarker) << "nothing right of the display";
    }
}

TEST(ImageRescale, TransparentImageShowsCheckerboardFromTheShownCorner)
{
    // Fully transparent, so only the checkerboard reaches the target.
    Pixels src(40, 40, 0x00000000u);
    Pixels dst(60, 50, kMarker);
    // Display partly left of the target: the board still counts from the
    // corner of what is shown (x = -20), so target column 0 is board column 20.
    const PixelRect display = {-20, 5, 40, 40};
    // The clip reaches beyond the target; the call still succeeds and writes only target pixels.
    ASSERT_TRUE(image_rescale_over_checker(src.view(), dst.view(), display, {-30, 0, 100, 100}, nullptr));
    // The expectations fit 12-pixel squares, 238 where square column plus square row is even and
    // 205 where it is odd: column 20 is square 1, row 0 is square 0, odd, so 205.
    EXPECT_EQ(dst.at(0, 5), grey(205)) << "board column 20, row 0";
    EXPECT_EQ(dst.at(4, 5), grey(238)) << "board column 24, row 0";
    EXPECT_EQ(dst.at(4, 17), grey(205)) << "board column 24, row 12";
    // Target (19, 44) is display column 19 + 20 = 39 and row 44 - 5 = 39; squares 3 and 3 sum to
    // 6, even, so 238.
    EXPECT_EQ(dst.at(19, 44), grey(238)) << "last shown pixel: column 39, row 39";
    EXPECT_EQ(dst.at(20, 5), kMarker) << "right of the display";
    EXPECT_EQ(dst.at(0, 4), kMarker) << "above the display";
    EXPECT_EQ(dst.at(0, 45), kMarker) << "below the display";
}

TEST(ImageRescale, ColourOfTransparentPixelsDoesNotBleed)
{
    // Left half: transparent pixels that carry red; right half: opaque blue.
    Pixels src(32, 8, 0x00FF0000u);
    // Columns 16 to 31 become opaque blue; columns 0 to 15 keep the transparent pixels that carry
    // red.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 16; x < 32; ++x)
            src.at(x, y) = 0xFF0000FFu;
    // Halving 32 x 8 gives 16 x 4, so target column 15 is made only from opaque blue source
    // columns.
    Pixels dst(16, 4, kMarker);
    ASSERT_TRUE(image_rescale_over_checker(src.view(), dst.view(), {0, 0, 16, 4}, {0, 0, 16, 4}, nullptr));
    for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t c = dst.at(x, 0);
        // The board adds equal red and green, so red above green in any column would come from the
        // transparent pixels' colour.
        EXPECT_EQ(red(c), green(c)) << "column " << x << ": red may only come from the grey board";
    }
    EXPECT_EQ(dst.at(15, 0), 0xFF0000FFu);
    // Column 0 sees only transparent source, so it shows the board's light square at (0, 0).
    EXPECT_EQ(dst.at(0, 0), grey(238));
}

TEST(ImageRescale, OnlyTheClipIsWritten)
{
    Pixels src(20, 20, 0xFF808080u);
    Pixels dst(20, 20, kMarker);
    // The 20 x 20 source is halved into a 10 x 10 display; the clip starts at (5, 5), so only
    // pixels 5 to 9 on each axis lie in both.
    ASSERT_TRUE(image_rescale_over_checker(src.view(), dst.view(), {0, 0, 10, 10}, {5, 5, 10, 10}, nullptr));
    EXPECT_EQ(dst.at(4, 4), kMarker);
    EXPECT_EQ(dst.at(5, 5), 0xFF808080u);
    EXPECT_EQ(dst.at(9, 9), 0xFF808080u);
    // (10, 10) is inside the clip but outside the display, so it stays unwritten.
    EXPECT_EQ(dst.at(10, 10), kMarker);
    Pixels untouched(20, 20, kMarker);
    // A clip that misses the display is not an error: the call returns true and writes nothing.
    EXPECT_TRUE(image_rescale_over_checker(src.view(), untouched.view(), {0, 0, 10, 10}, {12, 12, 5, 5}, nullptr))
        << "clip outside the display: nothing to do";
    EXPECT_EQ(untouched.data, std::vector<uint32_t>(400, kMarker));
}

TEST(ImageRescale, CancelAndBadInputFail)
{
    Pixels src(20, 20, 0xFF808080u);
    Pixels dst(20, 20, kMarker);
    // The flag is already raised before the call, so the function fails without finishing.
    std::atomic<int32_t> cancel{1};
    EXPECT_FALSE(image_rescale_over_checker(src.view(), dst.view(), {0, 0, 10, 10}, {0, 0, 10, 10}, &cancel));
    // A display with zero width is refused.
    EXPECT_FALSE(image_rescale_over_checker(src.view(), dst.view(), {0, 0, 0, 10}, {0, 0, 10, 10}, nullptr));
    PixelView broken = src.view();
    broken.stride = 4;  // shorter than a row
    EXPECT_FALSE(image_rescale_over_checker(broken, dst.view(), {0, 0, 10, 10}, {0, 0, 10, 10}, nullptr));
}

}  // namespace
