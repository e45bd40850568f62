// Decoded PNG rows (RGB or RGBA, 8 or 16 bits) into BGRA pixels.
#include <gtest/gtest.h>

#include <vector>

#include "decode/png_pixels.h"

namespace {

PixelView view_of(std::vector<uint8_t>* pixels, uint32_t width, uint32_t height)
{
    pixels->assign(static_cast<size_t>(width) * height * 4, 0xEE);
    PixelView view;
    view.data = pixels->data();
    view.width = width;
    view.height = height;
    view.stride = 4 * width;
    return view;
}

}  // namespace

TEST(DecodePngPixels, LayoutTable)
{
    // Two pixels: (R, G, B[, A]) = (0x10, 0x20, 0x30[, 0x40]) and (0xA0, 0xB0, 0xC0[, 0xD0]); the 16-bit
    // forms carry low bytes 0xFF that must not round the result up.
    struct Case {
        const char* name;
        uint32_t channels, bits;
        std::vector<uint8_t> src;
        std::vector<uint8_t> bgra;
    } const cases[] = {
        {"rgb8", 3, 8, {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0}, {0x30, 0x20, 0x10, 0xFF, 0xC0, 0xB0, 0xA0, 0xFF}},
        {"rgba8", 4, 8, {0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0xD0}, {0x30, 0x20, 0x10, 0x40, 0xC0, 0xB0, 0xA0, 0xD0}},
        {"rgb16", 3, 16, {0x10, 0xFF, 0x20, 0xFF, 0x30, 0xFF, 0xA0, 0xFF, 0xB0, 0xFF, 0xC0, 0xFF},
         {0x30, 0x20, 0x10, 0xFF, 0xC0, 0xB0, 0xA0, 0xFF}},
        {"rgba16", 4, 16,
         {0x10, 0xFF, 0x20, 0xFF, 0x30, 0xFF, 0x40, 0xFF, 0xA0, 0xFF, 0xB0, 0xFF, 0xC0, 0xFF, 0xD0, 0xFF},
         {0x30, 0x20, 0x10, 0x40, 0xC0, 0xB0, 0xA0, 0xD0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        const PixelView view = view_of(&out, 2, 1);
        ASSERT_TRUE(decode_png_rows_to_bgra(c.src.data(), c.src.size(), c.channels, c.bits, view)) << c.name;
        EXPECT_EQ(out, c.bgra) << c.name;
        // One byte short: refused, nothing written.
        std::vector<uint8_t> untouched;
        const PixelView again = view_of(&untouched, 2, 1);
        EXPECT_FALSE(decode_png_rows_to_bgra(c.src.data(), c.src.size() - 1, c.channels, c.bits, again)) << c.name;
        EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xEE)) << c.name;
    }
    std::vector<uint8_t> out;
    const PixelView view = view_of(&out, 2, 1);
    const uint8_t src[16] = {};
    EXPECT_FALSE(decode_png_rows_to_bgra(src, sizeof src, 2, 8, view));   // grey + alpha is not a layout here
    EXPECT_FALSE(decode_png_rows_to_bgra(src, sizeof src, 4, 4, view));
    EXPECT_FALSE(decode_png_rows_to_bgra(nullptr, 16, 4, 8, view));
}
