// image_resize on GDI+ bitmaps: the result's size and resolution, and its
// answers for a refused target and a raised cancel flag.
#include <gtest/gtest.h>

#include <vector>

#include "image/image_gdiplus.h"
#include "image/image_resize.h"
#include "tests/image/gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Options for halving on both axes; value1 and value2 are percentages under RESIZE_MODE_PERCENT,
// and set_dpi stays zero from the value-initialisation, so dpi is not applied until a test sets
// set_dpi.
ResizeOptions half()
{
    ResizeOptions o{};
    o.value1 = 50;
    o.value2 = 50;
    o.mode = RESIZE_MODE_PERCENT;
    o.filter = RESIZE_FILTER_MITCHELL;
    o.keep_aspect = 1;
    o.dpi = 96;
    return o;
}

// Reads the image's horizontal and vertical resolution into x and y.
void resolution(GpImage* image, REAL* x, REAL* y)
{
    GdipGetImageHorizontalResolution(image, x);
    GdipGetImageVerticalResolution(image, y);
}

TEST(ImageResize, SizeAndResolution)
{
    GpImage* image = test_bitmap_argb(6, 4, std::vector<uint32_t>(24, 0xFF204060u));
    ASSERT_NE(image, nullptr);
    // Unequal resolutions per axis, so a swap of x and y in the result would show.
    ASSERT_EQ(GdipBitmapSetResolution(static_cast<GpBitmap*>(image), 300.0f, 150.0f), Ok);

    ResizeOptions o = half();
    GpImage* out = nullptr;
    uint32_t w = 0, h = 0;
    // A result of 1 means success; 50 percent of 6 x 4 is 3 x 2.
    ASSERT_EQ(image_resize(image, &o, nullptr, &out, &w, &h), 1);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    REAL x = 0, y = 0;
    resolution(out, &x, &y);
    EXPECT_FLOAT_EQ(x, 300.0f) << "each axis keeps the source's";
    EXPECT_FLOAT_EQ(y, 150.0f);
    // A flat source must keep its exact colour after the Mitchell filter.
    EXPECT_EQ(test_pixel(out, 1, 1), 0xFF204060u);
    EXPECT_EQ(test_pixel_format(out), PixelFormat32bppARGB);
    image_dispose(out);

    // With set_dpi raised, both axes take dpi in place of the source's resolutions.
    o.set_dpi = 1;
    o.dpi = 72;
    ASSERT_EQ(image_resize(image, &o, nullptr, &out, &w, &h), 1);
    resolution(out, &x, &y);
    EXPECT_FLOAT_EQ(x, 72.0f);
    EXPECT_FLOAT_EQ(y, 72.0f);
    image_dispose(out);
    EXPECT_EQ(test_pixel(image, 0, 0), 0xFF204060u) << "the source is not changed";
    image_dispose(image);
}

TEST(ImageResize, RefusalAndCancel)
{
    GpImage* image = test_bitmap_argb(6, 4, std::vector<uint32_t>(24, 0x80FFFFFFu));
    ASSERT_NE(image, nullptr);
    // out starts as a non-null dummy so that the check below shows a refusal resets it to nullptr.
    GpImage* out = reinterpret_cast<GpImage*>(1);
    uint32_t w = 0, h = 0;
    ResizeOptions o = half();
    // A zero percentage on one axis is refused with 0.
    o.value1 = 0;
    EXPECT_EQ(image_resize(image, &o, nullptr, &out, &w, &h), 0);
    EXPECT_EQ(out, nullptr);
    o = half();
    o.value1 = 1e6;  // 60000 x 40000
    EXPECT_EQ(image_resize(image, &o, nullptr, &out, &w, &h), 0);
    o = half();
    // A raised cancel flag gives -1, distinct from the 0 of a refused target, and leaves out null.
    CancelFlag cancel{1};
    EXPECT_EQ(image_resize(image, &o, &cancel, &out, &w, &h), -1);
    EXPECT_EQ(out, nullptr);
    image_dispose(image);
}

}  // namespace
