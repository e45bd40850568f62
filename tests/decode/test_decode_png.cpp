// The PNG front end on real and crafted files.
#include <gtest/gtest.h>

#include "decode/decode_png.h"
#include "image/image_gdiplus.h"
#include "tests/decode/decode_win_support.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

TEST(DecodePng, ResultTable)
{
    struct Case {
        const wchar_t* file;
        int expected;
    } const cases[] = {
        {L"png8-rgba.png", DECODE_PNG_OK},
        {L"png16-rgba.png", DECODE_PNG_OK},
        {L"png-20-bytes.png", DECODE_PNG_NOT_PNG},        // fewer than 33 bytes: not a PNG for this loader
        {L"empty.png", DECODE_PNG_NOT_PNG},
        {L"not-an-image.jpg", DECODE_PNG_NOT_PNG},
        {L"orient-1.jpg", DECODE_PNG_NOT_PNG},
        {L"no-such-file.png", DECODE_PNG_NOT_PNG},
        {L"png-oversized-chunk.png", DECODE_PNG_FAILED},  // 40 bytes, first chunk longer than the file
        {L"png-actl.png", DECODE_PNG_FAILED},             // animated, though its IHDR image would decode
        {L"png-bad-crc.png", DECODE_PNG_FAILED},
        {L"png-truncated.png", DECODE_PNG_FAILED},
        {L"png-10000x10000.png", DECODE_PNG_FAILED},      // 100,000,000 pixels: over the common limit
        {L"png-inflate-bomb.png", DECODE_PNG_FAILED},     // 16 x 16 whose image data inflates to 8 MB
    };
    for (const Case& c : cases) {
        GpImage* image = reinterpret_cast<GpImage*>(1);
        SourceBytes* bytes = reinterpret_cast<SourceBytes*>(1);
        EXPECT_EQ(decode_load_png(decode_fixture(c.file).c_str(), &image, &bytes), c.expected)
            << std::string(c.file, c.file + wcslen(c.file));
        if (c.expected == DECODE_PNG_OK) {
            EXPECT_NE(image, nullptr);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes->count.load(), 1);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(bytes, nullptr);
        }
        image_dispose(image);
        image_bytes_release(bytes);
    }
}

TEST(DecodePng, PixelsOfEightAndSixteenBitFiles)
{
    // The 16-bit files hold the same values in the high bytes and 0xAB in
    // the low bytes: the high byte is shown, not a rounded value. RGB files
    // are opaque.
    struct Case {
        const wchar_t* file;
        bool alpha;
    } const cases[] = {
        {L"png8-rgba.png", true}, {L"png16-rgba.png", true}, {L"png8-rgb.png", false}, {L"png16-rgb.png", false},
    };
    for (const Case& c : cases) {
        const wchar_t* file = c.file;
        GpImage* image = nullptr;
        SourceBytes* bytes = nullptr;
        ASSERT_EQ(decode_load_png(decode_fixture(file).c_str(), &image, &bytes), DECODE_PNG_OK);
        PixelFormat format = 0;
        GdipGetImagePixelFormat(image, &format);
        EXPECT_EQ(format, PixelFormat32bppARGB);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 6; ++x)
                EXPECT_EQ(test_pixel(image, x, y), decode_test_pattern(x, y, c.alpha)) << x << "," << y;
        image_dispose(image);
        image_bytes_release(bytes);
    }
}

TEST(DecodePng, TransparentColourOfAnRgbFile)
{
    // tRNS names the colour of pixel (0, 0): that pixel, and only it, is clear.
    GpImage* image = nullptr;
    SourceBytes* bytes = nullptr;
    ASSERT_EQ(decode_load_png(decode_fixture(L"png8-rgb-trns.png").c_str(), &image, &bytes), DECODE_PNG_OK);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const uint32_t expected = decode_test_pattern(x, y, false);
            EXPECT_EQ(test_pixel(image, x, y), x == 0 && y == 0 ? expected & 0x00FFFFFFu : expected)
                << x << "," << y;
        }
    image_dispose(image);
    image_bytes_release(bytes);
}

TEST(DecodePng, ResolutionFromPhys)
{
    GpImage* image = nullptr;
    SourceBytes* bytes = nullptr;
    ASSERT_EQ(decode_load_png(decode_fixture(L"png8-phys.png").c_str(), &image, &bytes), DECODE_PNG_OK);
    REAL x = 0, y = 0;
    GdipGetImageHorizontalResolution(image, &x);
    GdipGetImageVerticalResolution(image, &y);
    EXPECT_NEAR(x, 96.012, 0.001);  // 3780 pixels per metre
    EXPECT_NEAR(y, 96.012, 0.001);
    image_dispose(image);

    // The decode step on the same bytes answers like the decoders: 0 with
    // the pixels and the resolution, DECODE_PNG_FAILED for bytes that are no PNG.
    uint8_t* rgba = nullptr;
    uint32_t w = 0, h = 0, bits = 0;
    double dx = -1, dy = -1;
    ASSERT_EQ(decode_png_lodepng(image_bytes_data(bytes), static_cast<size_t>(bytes->size), &rgba, &w, &h, &bits,
                                 &dx, &dy),
              DECODE_PNG_OK);
    EXPECT_NE(rgba, nullptr);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(bits, 8u);
    EXPECT_NEAR(dx, 96.012, 0.001);
    EXPECT_NEAR(dy, 96.012, 0.001);
    decode_png_free_pixels(rgba);
    image_bytes_release(bytes);

    rgba = nullptr;
    dx = dy = -1;
    const uint8_t nothing[4] = {};
    EXPECT_EQ(decode_png_lodepng(nothing, sizeof nothing, &rgba, &w, &h, &bits, &dx, &dy), DECODE_PNG_FAILED);
    EXPECT_EQ(rgba, nullptr);
    EXPECT_EQ(dx, 0.0);
}
