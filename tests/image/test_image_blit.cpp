#include <gtest/gtest.h>

#include <vector>

#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/memory_dib.h"

using namespace Gdiplus;

namespace {

constexpr uint32_t kMarker = 0x00123456;  // what the DIB holds where nothing was drawn

uint32_t grey(uint32_t g)
{
    return g << 16 | g << 8 | g;
}

// A w x h bitmap of transparent black with a few pixels set.
GpImage* transparent_bitmap(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
    pixels[1] = 0xFF102030u;            // (1, 0) opaque
    pixels[w] = 0x80FFFFFFu;            // (0, 1) half-transparent white over a 238 square
    pixels[w + 12] = 0x80FFFFFFu;       // (12, 1) ... over a 205 square
    return test_bitmap_argb(w, h, pixels);
}

TEST(ImageBlit, CheckerboardBehindTransparentPixels)
{
    MemoryDib dib(40, 40, kMarker);
    ASSERT_TRUE(dib.ok());
    GpImage* bitmap = transparent_bitmap(30, 30);
    ASSERT_NE(bitmap, nullptr);
    RECT dest = {5, 5, 35, 35};
    RECT all = {0, 0, 40, 40};
    ASSERT_TRUE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &dest, &all, false));
    EXPECT_EQ(dib.at(5, 5), grey(238));    // transparent: the board itself
    EXPECT_EQ(dib.at(17, 5), grey(205));
    EXPECT_EQ(dib.at(17, 17), grey(238));
    EXPECT_EQ(dib.at(6, 5), 0x102030u);    // opaque: copied
    EXPECT_EQ(dib.at(5, 6), grey(247));    // (127 x 238 + 255 x 128 + 127) / 255
    EXPECT_EQ(dib.at(17, 6), grey(230));   // (127 x 205 + 255 x 128 + 127) / 255
    EXPECT_EQ(dib.at(34, 34), grey(238));
    EXPECT_EQ(dib.at(4, 4), kMarker);      // outside the bitmap
    EXPECT_EQ(dib.at(35, 35), kMarker);
    image_dispose(bitmap);
}

TEST(ImageBlit, BoardStartsAtTheUpdateCorner)
{
    MemoryDib dib(40, 40, kMarker);
    ASSERT_TRUE(dib.ok());
    GpImage* bitmap = transparent_bitmap(30, 30);
    RECT dest = {5, 5, 35, 35};
    RECT update = {11, 11, 40, 40};
    ASSERT_TRUE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &dest, &update, false));
    EXPECT_EQ(dib.at(10, 10), kMarker);  // outside the update rectangle
    EXPECT_EQ(dib.at(10, 20), kMarker);
    EXPECT_EQ(dib.at(11, 11), grey(238));
    EXPECT_EQ(dib.at(22, 11), grey(238));
    EXPECT_EQ(dib.at(23, 11), grey(205));  // 12 columns from the update corner
    EXPECT_EQ(dib.at(11, 23), grey(205));
    EXPECT_EQ(dib.at(17, 6), kMarker);     // above the update rectangle
    image_dispose(bitmap);
}

TEST(ImageBlit, OpaqueIgnoresAlpha)
{
    MemoryDib dib(30, 30);
    ASSERT_TRUE(dib.ok());
    GpImage* bitmap = transparent_bitmap(30, 30);
    RECT dest = {0, 0, 30, 30};
    ASSERT_TRUE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &dest, nullptr, true));
    EXPECT_EQ(dib.at(0, 0), 0u);
    EXPECT_EQ(dib.at(0, 1), 0xFFFFFFu);
    EXPECT_EQ(dib.at(1, 0), 0x102030u);
    image_dispose(bitmap);
}

TEST(ImageBlit, NothingToDrawAndRefusals)
{
    MemoryDib dib(40, 40, kMarker);
    ASSERT_TRUE(dib.ok());
    GpImage* bitmap = transparent_bitmap(30, 30);
    RECT dest = {5, 5, 35, 35};
    RECT outside = {35, 0, 40, 40};  // touches the right edge only
    EXPECT_TRUE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &dest, &outside, false));
    RECT wider = {5, 5, 36, 35};
    RECT all = {0, 0, 40, 40};
    EXPECT_FALSE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &wider, &all, false));
    EXPECT_FALSE(image_blit_to_dc(dib.dc(), nullptr, 30, 30, &dest, &all, false));
    EXPECT_FALSE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, nullptr, &all, false));
    RECT huge = {0, 0, 65536, 1};
    EXPECT_FALSE(image_blit_to_dc(dib.dc(), bitmap, 65536, 1, &huge, &all, false));
    RECT extreme = {INT_MIN, 0, INT_MAX, 1};  // the width must not wrap
    EXPECT_FALSE(image_blit_to_dc(dib.dc(), bitmap, 30, 30, &extreme, &all, false));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(dib.at(x, y), kMarker) << x << "," << y;
    image_dispose(bitmap);
}

TEST(ImageBlit, WideImagesGoInBands)
{
    // 32768 pixels wide: 4 MiB holds 32 rows, so 40 rows take two bands. The
    // board must run on across the band boundary.
    const uint32_t w = 32768, h = 40;
    MemoryDib dib(static_cast<int>(w), static_cast<int>(h));
    ASSERT_TRUE(dib.ok());
    GpImage* bitmap = nullptr;
    ASSERT_TRUE(image_create_argb32(w, h, &bitmap));
    RECT dest = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    ASSERT_TRUE(image_blit_to_dc(dib.dc(), bitmap, w, h, &dest, &dest, false));
    EXPECT_EQ(dib.at(0, 31), grey(238));      // 31 / 12 = 2
    EXPECT_EQ(dib.at(0, 36), grey(205));      // second band, row 36: 36 / 12 = 3
    EXPECT_EQ(dib.at(12, 36), grey(238));
    EXPECT_EQ(dib.at(32767, 39), grey(205));  // 2730 + 3: odd
    image_dispose(bitmap);
}

}  // namespace
