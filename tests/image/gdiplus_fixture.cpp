/*
 * Starts GDI+ once for the whole test program through a gtest global environment registered during
 * static initialisation, and shuts it down after every test has run. The helpers below build ARGB
 * bitmaps pixel by pixel and read pixels and formats back, each turning a GDI+ failure into a
 * sentinel value.
 */
#include "tests/image/gdiplus_fixture.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }

private:
    // Filled in by GdiplusStartup and needed again by GdiplusShutdown.
    ULONG_PTR token_ = 0;
};

::testing::Environment* const g_gdiplus_environment =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

GpImage* test_bitmap_argb(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    // The pixel count must equal width times height (3 by 2 needs exactly 6 values); otherwise
    // null comes back before any bitmap is made.
    if (pixels.size() != static_cast<size_t>(width) * height)
        return nullptr;
    GpBitmap* bitmap = nullptr;
    // Stride 0 with a null scan0 lets GDI+ allocate the pixel memory itself.
    if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppARGB,
                                  nullptr, &bitmap) != Ok)
        return nullptr;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            GdipBitmapSetPixel(bitmap, static_cast<INT>(x), static_cast<INT>(y), pixels[y * width + x]);
    return bitmap;
}

uint32_t test_pixel(GpImage* image, uint32_t x, uint32_t y)
{
    ARGB value = 0;
    if (GdipBitmapGetPixel(static_cast<GpBitmap*>(image), static_cast<INT>(x), static_cast<INT>(y), &value) != Ok)
        return 0xDEADBEEF;
    return value;
}

PixelFormat test_pixel_format(GpImage* image)
{
    PixelFormat format = 0;
    if (GdipGetImagePixelFormat(image, &format) != Ok)
        return 0;
    return format;
}
