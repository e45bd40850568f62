#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/pixel_compose.h"
#include "image/pixel_convert.h"

namespace {

// A small BGRA image in a buffer of its own, top-down or bottom-up.
struct TestImage {
    std::vector<uint8_t> bytes;
    PixelView view;

    TestImage(uint32_t width, uint32_t height, bool bottom_up = false, uint8_t fill = 0)
        : bytes(static_cast<size_t>(width) * height * 4, fill)
    {
        view.width = width;
        view.height = height;
        view.stride = static_cast<int64_t>(width) * 4;
        view.data = bytes.data();
        if (bottom_up) {
            view.data = bytes.data() + (height - 1) * static_cast<size_t>(width) * 4;
            view.stride = -view.stride;
        }
    }

    uint8_t* at(uint32_t x, uint32_t y) { return image_view_row(view, y) + x * 4; }
    uint32_t argb(uint32_t x, uint32_t y)
    {
        uint8_t* p = at(x, y);
        return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
    void set(uint32_t x, uint32_t y, uint32_t argb)
    {
        uint8_t* p = at(x, y);
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
        p[3] = static_cast<uint8_t>(argb >> 24);
    }
};

// Straight-alpha "over" of one opaque-target channel, rounded half up.
uint8_t over(uint8_t target, uint8_t source, uint8_t alpha)
{
    return static_cast<uint8_t>(std::floor(target * (255 - alpha) / 255.0 + source * alpha / 255.0 + 0.5));
}

TEST(PixelConvert, Rgba8ToBgra)
{
    const uint8_t rgba[] = {1, 2, 3, 4, 250, 251, 252, 253};
    TestImage out(2, 1);
    ASSERT_TRUE(image_rgba_to_bgra(rgba, sizeof rgba, 8, out.view));
    EXPECT_EQ(out.argb(0, 0), 0x04010203u);
    EXPECT_EQ(out.argb(1, 0), 0xFDFAFBFCu);
}

TEST(PixelConvert, Rgba16KeepsTheHighByte)
{
    // Big-endian 16-bit samples; the low byte never rounds the result up.
    const uint8_t rgba[] = {
        0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,  // -> B 9A, G 56, R 12, A DE
        0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x80, 0x7F,  // -> B FF, G FF, R 00, A 80
    };
    TestImage out(1, 2, true);  // bottom-up target: rows must still land top to bottom
    ASSERT_TRUE(image_rgba_to_bgra(rgba, sizeof rgba, 16, out.view));
    EXPECT_EQ(out.argb(0, 0), 0xDE12569Au);
    EXPECT_EQ(out.argb(0, 1), 0x8000FFFFu);
}

TEST(PixelConvert, RefusesShortSourcesAndOtherDepths)
{
    std::vector<uint8_t> rgba(2 * 3 * 8, 0xAB);
    TestImage out(2, 3, false, 0x11);
    EXPECT_FALSE(image_rgba_to_bgra(rgba.data(), rgba.size() - 1, 16, out.view));
    EXPECT_FALSE(image_rgba_to_bgra(rgba.data(), 2 * 3 * 4 - 1, 8, out.view));
    EXPECT_FALSE(image_rgba_to_bgra(rgba.data(), rgba.size(), 12, out.view));
    EXPECT_FALSE(image_rgba_to_bgra(nullptr, rgba.size(), 8, out.view));
    PixelView short_rows = out.view;
    short_rows.stride = 7;
    EXPECT_FALSE(image_rgba_to_bgra(rgba.data(), rgba.size(), 8, short_rows));
    for (uint8_t b : out.bytes)
        ASSERT_EQ(b, 0x11);  // nothing written on refusal
    EXPECT_TRUE(image_rgba_to_bgra(rgba.data(), 2 * 3 * 4, 8, out.view));  // exactly enough
}

TEST(PixelConvert, CopyBetweenTopDownAndBottomUp)
{
    TestImage src(3, 2, true);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            src.set(x, y, 0x80000000u | (y << 8) | x);
    TestImage dst(3, 2);
    ASSERT_TRUE(image_copy_pixels(dst.view, src.view));
    EXPECT_EQ(dst.argb(2, 0), 0x80000002u);
    EXPECT_EQ(dst.argb(0, 1), 0x80000100u);
    TestImage wrong(3, 3);
    EXPECT_FALSE(image_copy_pixels(wrong.view, src.view));
    EXPECT_FALSE(image_copy_pixels(src.view, src.view));
}

TEST(CheckerBand, PatternAndMix)
{
    // A 26 x 30 area of transparent black and a few special pixels.
    const uint32_t w = 26, h = 30;
    TestImage src(w, h);
    src.set(0, 0, 0x80FFFFFFu);    // half-transparent white over 238
    src.set(12, 0, 0x80FFFFFFu);   // ... over 205
    src.set(1, 0, 0xFF102030u);    // opaque: copied
    src.set(2, 0, 0x00FFFFFFu);    // fully transparent: the grey itself
    std::vector<uint8_t> out(w * h * 4);
    image_checker_band(src.view.data, src.view.stride, w, h, 0, false, out.data());
    auto px = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &out[(y * w + x) * 4];
        return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    };
    EXPECT_EQ(px(0, 0), 0xFFF7F7F7u);   // (127 x 238 + 255 x 128 + 127) / 255 = 247
    EXPECT_EQ(px(12, 0), 0xFFE6E6E6u);  // (127 x 205 + 255 x 128 + 127) / 255 = 230
    EXPECT_EQ(px(1, 0), 0xFF102030u);
    EXPECT_EQ(px(2, 0), 0xFFEEEEEEu);
    EXPECT_EQ(px(11, 11), 0xFFEEEEEEu);
    EXPECT_EQ(px(11, 12), 0xFFCDCDCDu);
    EXPECT_EQ(px(12, 11), 0xFFCDCDCDu);
    EXPECT_EQ(px(12, 12), 0xFFEEEEEEu);
    EXPECT_EQ(px(25, 29), 0xFFEEEEEEu);  // (2 + 2) even
}

TEST(CheckerBand, LaterBandsContinueThePattern)
{
    // A band whose first row is row 24 of the area, read from a bottom-up source.
    TestImage src(4, 2, true);
    std::vector<uint8_t> out(4 * 2 * 4);
    image_checker_band(src.view.data, src.view.stride, 4, 2, 12, false, out.data());
    EXPECT_EQ(out[0], 205);  // row 12, column 0: odd
    image_checker_band(src.view.data, src.view.stride, 4, 2, 24, false, out.data());
    EXPECT_EQ(out[0], 238);
    image_checker_band(src.view.data, src.view.stride, 4, 2, 24, true, out.data());
    EXPECT_EQ(out[0], 0);    // opaque: transparent black stays black
    EXPECT_EQ(out[3], 255);
}

TEST(Compose, FillRect)
{
    TestImage img(4, 3, true);
    ASSERT_TRUE(image_fill_rect(img.view, {1, 1, 3, 2}, 0x80112233u));
    EXPECT_EQ(img.argb(0, 0), 0u);
    EXPECT_EQ(img.argb(1, 1), 0x80112233u);
    EXPECT_EQ(img.argb(3, 2), 0x80112233u);
    EXPECT_EQ(img.argb(0, 2), 0u);
    EXPECT_FALSE(image_fill_rect(img.view, {2, 0, 3, 1}, 0xFFFFFFFFu));  // one past the right edge
    EXPECT_FALSE(image_fill_rect(img.view, {0, 0, 0, 1}, 0xFFFFFFFFu));
    EXPECT_EQ(img.argb(3, 0), 0u);
}

TEST(Compose, HalfTransparentOverOpaque)
{
    struct Case {
        uint32_t target, source;
    } cases[] = {
        {0xFF000000u, 0x80FFFFFFu},
        {0xFFEEEEEEu, 0x80FFFFFFu},
        {0xFF640A32u, 0x40C81E00u},
        {0xFF123456u, 0x00FFFFFFu},  // transparent source leaves the target
        {0xFF123456u, 0xFF654321u},  // opaque source replaces it
    };
    for (const Case& c : cases) {
        TestImage target(1, 1);
        target.set(0, 0, c.target);
        TestImage source(1, 1);
        source.set(0, 0, c.source);
        ASSERT_TRUE(image_draw_composite(target.view, {0, 0, 1, 1}, source.view, false));
        uint8_t a = static_cast<uint8_t>(c.source >> 24);
        uint32_t expected = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            expected |= static_cast<uint32_t>(over(static_cast<uint8_t>(c.target >> shift),
                                                   static_cast<uint8_t>(c.source >> shift), a))
                        << shift;
        EXPECT_EQ(target.argb(0, 0), expected) << std::hex << c.target << " " << c.source;
    }
}

TEST(Compose, OverTransparentKeepsTheColour)
{
    TestImage target(1, 1);  // transparent black
    TestImage source(1, 1);
    source.set(0, 0, 0x80C86432u);
    ASSERT_TRUE(image_draw_composite(target.view, {0, 0, 1, 1}, source.view, false));
    EXPECT_EQ(target.argb(0, 0), 0x80C86432u);

    // Half over half: alpha 128 + 128 x 127/255 = 191.75 -> 192.
    TestImage half(1, 1);
    half.set(0, 0, 0x80000000u);
    source.set(0, 0, 0x80FFFFFFu);
    ASSERT_TRUE(image_draw_composite(half.view, {0, 0, 1, 1}, source.view, false));
    // colour = 128 x 255 / 191.75 = 170.2
    EXPECT_EQ(half.argb(0, 0), 0xC0AAAAAAu);
}

TEST(Compose, CopyAndScaling)
{
    // Same size with copy: rows as they are, alpha and all.
    TestImage target(4, 2, false, 0x77);
    TestImage source(2, 1);
    source.set(0, 0, 0x10203040u);
    source.set(1, 0, 0xFFFFFFFFu);
    ASSERT_TRUE(image_draw_composite(target.view, {1, 1, 2, 1}, source.view, true));
    EXPECT_EQ(target.argb(0, 1), 0x77777777u);
    EXPECT_EQ(target.argb(1, 1), 0x10203040u);
    EXPECT_EQ(target.argb(2, 1), 0xFFFFFFFFu);

    // 2 x 1 black/white stretched to 4 x 1: positions 0, 0.25, 0.75, 1.
    source.set(0, 0, 0xFF000000u);
    TestImage wide(4, 1);
    ASSERT_TRUE(image_draw_composite(wide.view, {0, 0, 4, 1}, source.view, true));
    EXPECT_EQ(wide.argb(0, 0), 0xFF000000u);
    EXPECT_EQ(wide.argb(1, 0), 0xFF404040u);  // 63.75
    EXPECT_EQ(wide.argb(2, 0), 0xFFBFBFBFu);  // 191.25
    EXPECT_EQ(wide.argb(3, 0), 0xFFFFFFFFu);

    // The colour of a transparent neighbour does not bleed into the result.
    source.set(0, 0, 0x00FF0000u);  // transparent red
    source.set(1, 0, 0xFF0000FFu);  // opaque blue
    TestImage one(1, 1);
    ASSERT_TRUE(image_draw_composite(one.view, {0, 0, 1, 1}, source.view, true));
    EXPECT_EQ(one.argb(0, 0), 0x800000FFu);  // alpha 127.5 -> 128, pure blue
}

TEST(Compose, RefusesBadArguments)
{
    TestImage target(4, 4);
    TestImage source(2, 2, false, 0xFF);
    EXPECT_FALSE(image_draw_composite(target.view, {3, 3, 2, 1}, source.view, true));
    PixelView bad = source.view;
    bad.stride = 7;
    EXPECT_FALSE(image_draw_composite(target.view, {0, 0, 2, 2}, bad, true));
    PixelView inner = target.view;  // a view into the target's own pixels
    inner.width = 2;
    inner.height = 2;
    EXPECT_FALSE(image_draw_composite(target.view, {2, 2, 2, 2}, inner, true));
    for (uint8_t b : target.bytes)
        ASSERT_EQ(b, 0);
}

}  // namespace
