// EXIF orientation: the pixel transforms on a 3 x 2 bitmap, and upright
// results from every path that decodes JPEG and TIFF files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "decode/decode_chain.h"
#include "decode/decode_orient.h"
#include "decode/decode_wic.h"
#include "decode/sniff.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "tests/decode/decode_win_support.h"
#include "tests/image/gdiplus_fixture.h"
#include "viewer/viewer_load.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The 3 x 2 source: every pixel different, no symmetry.
uint32_t source_pixel(uint32_t x, uint32_t y) { return 0xFF000000u | (0x10u * (x + 1)) << 16 | (0x40u * (y + 1)) << 8 | (x * 2 + y); }

// The 3 x 2 pixels go in row by row. Unequal resolutions of 72 and 144 make a swap of width and
// height detectable. The orientation is set as a SHORT property.
GpImage* tagged_source(int orientation)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            pixels.push_back(source_pixel(x, y));
    GpImage* image = test_bitmap_argb(3, 2, pixels);
    if (!image)
        return nullptr;
    GdipBitmapSetResolution(static_cast<GpBitmap*>(image), 72.0f, 144.0f);
    // Any int is cast to 16 bits, so 9 is stored as 9 for the invalid-value test.
    uint16_t value = static_cast<uint16_t>(orientation);
    PropertyItem item;
    item.id = kDecodeOrientationProperty;
    item.length = sizeof value;
    item.type = PropertyTagTypeShort;
    item.value = &value;
    GdipSetPropertyItem(image, &item);
    return image;
}

bool has_orientation_property(GpImage* image)
{
    UINT size = 0;
    // The property counts as present only when the size query succeeds and reports more than zero
    // bytes.
    return GdipGetPropertyItemSize(image, kDecodeOrientationProperty, &size) == Ok && size > 0;
}

}  // namespace

TEST(DecodeOrientation, EightOrientationsOnThreeByTwo)
{
    // Where display pixel (x, y) comes from in the 3 x 2 source, per orientation.
    const std::function<uint32_t(uint32_t, uint32_t)> from[9] = {
        nullptr,
        [](uint32_t x, uint32_t y) { return source_pixel(x, y); },
        [](uint32_t x, uint32_t y) { return source_pixel(2 - x, y); },
        [](uint32_t x, uint32_t y) { return source_pixel(2 - x, 1 - y); },
        [](uint32_t x, uint32_t y) { return source_pixel(x, 1 - y); },
        [](uint32_t x, uint32_t y) { return source_pixel(y, x); },
        [](uint32_t x, uint32_t y) { return source_pixel(y, 1 - x); },
        [](uint32_t x, uint32_t y) { return source_pixel(2 - y, 1 - x); },
        [](uint32_t x, uint32_t y) { return source_pixel(2 - y, x); },
    };
    for (int n = 1; n <= 8; ++n) {
        GpImage* image = tagged_source(n);
        ASSERT_NE(image, nullptr);
        // Wine's GDI+ accepts but does not keep a property set on a bitmap;
        // where it is kept, it must be read and then removed.
        const bool tagged = has_orientation_property(image);
        // The tagged path reads the property and then applies it. The untagged path calls the
        // transform directly, and both must give the same pixels.
        if (tagged) {
            EXPECT_EQ(decode_read_exif_orientation(image), n);
            decode_apply_exif_orientation(image);
        } else {
            ASSERT_TRUE(decode_orient_image(image, n));
        }
        // Orientations 5 to 8 swap the sides and also swap the horizontal and vertical resolution.
        const bool swapped = n >= 5;
        UINT w = 0, h = 0;
        GdipGetImageWidth(image, &w);
        GdipGetImageHeight(image, &h);
        EXPECT_EQ(w, swapped ? 2u : 3u) << n;
        EXPECT_EQ(h, swapped ? 3u : 2u) << n;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(test_pixel(image, x, y), from[n](x, y)) << "orientation " << n << " at " << x << "," << y;
        REAL dx = 0, dy = 0;
        GdipGetImageHorizontalResolution(image, &dx);
        GdipGetImageVerticalResolution(image, &dy);
        EXPECT_EQ(dx, swapped ? 144.0f : 72.0f) << n;
        EXPECT_EQ(dy, swapped ? 72.0f : 144.0f) << n;
        EXPECT_FALSE(has_orientation_property(image)) << "a later save must not rotate again, orientation " << n;
        image_dispose(image);
    }
}

TEST(DecodeOrientation, InvalidValues)
{
    GpImage* image = tagged_source(9);
    ASSERT_NE(image, nullptr);
    // Orientation 9 reads as 1. decode_orient_image refuses 0 and 9 outright and accepts 1.
    EXPECT_EQ(decode_read_exif_orientation(image), 1);  // outside 1..8 counts as 1
    EXPECT_FALSE(decode_orient_image(image, 0));
    EXPECT_FALSE(decode_orient_image(image, 9));
    EXPECT_TRUE(decode_orient_image(image, 1));
    EXPECT_FALSE(has_orientation_property(image));
    // Orientation 1 leaves the pixels where they were.
    EXPECT_EQ(test_pixel(image, 2, 1), source_pixel(2, 1));
    image_dispose(image);
}

TEST(DecodeOrientation, PropertyOfAFileGdiplusOpened)
{
    // A TIFF under a name no decoder claims: GDI+ opens it (an indexed
    // bitmap) and reports orientation 6 as property 0x0112, which the viewer
    // applies and removes.
    GpImage* image = nullptr;
    // The .dat name keeps every name-based decoder away, so GDI+ opens the TIFF.
    ASSERT_TRUE(decode_gdiplus_load_file(decode_fixture(L"tiff-orient-6.dat").c_str(), &image));
    EXPECT_EQ(decode_read_exif_orientation(image), 6);
    image_dispose(image);

    ModalRecorder boxes;
    ASSERT_TRUE(decode_load_for_viewer(decode_fixture(L"tiff-orient-6.dat").c_str(), 0, DECODE_MODE_IMAGE));
    // Tolerance 0, as the TIFF is lossless.
    EXPECT_EQ(decode_test_upright_mismatch(g_viewer.image, 0), "");
    EXPECT_FALSE(has_orientation_property(g_viewer.image));
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeOrientation, JpegFilesShowUprightThroughTheViewer)
{
    ModalRecorder boxes;
    const wchar_t* files[] = {L"orient-1.jpg", L"orient-2.jpg", L"orient-3.jpg", L"orient-4.jpg",
                              L"orient-5.jpg", L"orient-6.jpg", L"orient-7.jpg", L"orient-8.jpg"};
    for (const wchar_t* file : files) {
        // All eight orientations go through the viewer load and must come out upright, with no
        // orientation property left.
        ASSERT_TRUE(decode_load_for_viewer(decode_fixture(file).c_str(), 0, DECODE_MODE_IMAGE));
        EXPECT_EQ(decode_test_upright_mismatch(g_viewer.image, 40), "") << std::string(file, file + wcslen(file));
        EXPECT_FALSE(has_orientation_property(g_viewer.image));
    }
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeOrientation, LargeJpegPathShowsUpright)
{
    // Files over 16 pixels a side take the WIC path here, as files over the
    // common limit do in use.
    decode_wic_set_large_jpeg_threshold(16, 100);
    ModalRecorder boxes;
    const wchar_t* files[] = {L"orient-1.jpg", L"orient-3.jpg", L"orient-5.jpg", L"orient-6.jpg", L"orient-8.jpg"};
    for (const wchar_t* file : files) {
        GpImage* image = nullptr;
        int orientation = 0;
        // 0 means the large-JPEG path decoded the file. It yields 24-bit RGB with no alpha.
        ASSERT_EQ(decode_wic_load_large_jpeg(decode_fixture(file).c_str(), &image, &orientation), 0);
        PixelFormat format = 0;
        GdipGetImagePixelFormat(image, &format);
        EXPECT_EQ(format, PixelFormat24bppRGB);
        image_dispose(image);

        ASSERT_TRUE(decode_load_for_viewer(decode_fixture(file).c_str(), 0, DECODE_MODE_IMAGE));
        EXPECT_EQ(decode_test_upright_mismatch(g_viewer.image, 40), "") << std::string(file, file + wcslen(file));
    }
    // Not a JPEG container, or within the limit: the other decoders go on.
    GpImage* image = nullptr;
    int orientation = 0;
    // 2 means the file is not taken: here PNG content under a .jpg name.
    EXPECT_EQ(decode_wic_load_large_jpeg(decode_fixture(L"png-named.jpg").c_str(), &image, &orientation), 2);
    // Restores the default limits, so orient-6.jpg is within them and also returns 2 without an
    // image.
    decode_wic_set_large_jpeg_threshold(kImageMaxSide, kImageMaxPixels);
    EXPECT_EQ(decode_wic_load_large_jpeg(decode_fixture(L"orient-6.jpg").c_str(), &image, &orientation), 2);
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeOrientation, TiffPagesShowUpright)
{
    ModalRecorder boxes;
    for (uint32_t page = 0; page < 2; ++page) {
        // Each page is loaded on its own, with its index and the TIFF mode.
        ASSERT_TRUE(decode_load_for_viewer(decode_fixture(L"pages.tif").c_str(), page, DECODE_MODE_TIFF));
        EXPECT_EQ(decode_test_upright_mismatch(g_viewer.image, 0), "") << "page " << page;
        EXPECT_EQ(g_viewer.page_count, 2u);
        EXPECT_EQ(g_viewer.page_index, page);
        EXPECT_EQ(g_viewer.doc_kind, DECODE_MODE_TIFF);
    }
    // Page 2 of a two-page file fails with one message, and the page index stays at the last page
    // shown.
    EXPECT_FALSE(decode_load_for_viewer(decode_fixture(L"pages.tif").c_str(), 2, DECODE_MODE_TIFF));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(g_viewer.page_index, 1u);  // the previous page stays
    decode_test_reset_viewer();
}
