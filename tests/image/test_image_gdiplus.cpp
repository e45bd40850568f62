/*
 * Exercises the GDI+ wrappers against real GDI+ objects: creating and disposing 32-bit ARGB
 * bitmaps, locking a bitmap's pixels into a PixelView and unlocking them, building images from raw
 * byte rows, converting other formats and metafiles to ARGB, composing, flattening and copying
 * resolution. Most tests build bitmaps with the fixture's test_bitmap_argb and read them back with
 * test_pixel and test_pixel_format, so pixel values are written as 0xAARRGGBB. Every image a test
 * obtains is released with image_dispose. Output pointers are often preset to a non-null sentinel,
 * so a failing call can be seen to reset them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Presets both results to -1 so that a failed GDI+ query shows up as a wrong value instead of
// silently keeping the caller's old one.
void resolution_of(GpImage* image, REAL* x, REAL* y)
{
    *x = *y = -1.0f;
    GdipGetImageHorizontalResolution(image, x);
    GdipGetImageVerticalResolution(image, y);
}

TEST(ImageGdiplus, CreateArgb32)
{
    // A non-null sentinel: a successful call must overwrite it, and the refusal loop below checks
    // that each failure resets it to nullptr.
    GpImage* image = reinterpret_cast<GpImage*>(1);
    ASSERT_TRUE(image_create_argb32(3, 2, &image));
    EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(image_get_size_checked(image, &w, &h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    // A fresh bitmap must be all zero, which is fully transparent black.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(test_pixel(image, x, y), 0u);
    EXPECT_TRUE(image_dispose(image));

    // Zero sides, a width one past 32768, 32768 x 1954 = 64,028,672 pixels (over the pixel limit)
    // and 65536 x 65536, whose 32-bit product wraps to 0: each must fail and leave no image.
    struct Case {
        uint32_t w, h;
    } refused[] = {{0, 1}, {1, 0}, {32769, 1}, {32768, 1954}, {65536, 65536}};
    for (const Case& c : refused) {
        image = reinterpret_cast<GpImage*>(1);
        EXPECT_FALSE(image_create_argb32(c.w, c.h, &image)) << c.w << " x " << c.h;
        EXPECT_EQ(image, nullptr);
    }
    // Disposing null is accepted and reports success.
    EXPECT_TRUE(image_dispose(nullptr));
}

TEST(ImageGdiplus, LockViewAndModes)
{
    GpImage* image = test_bitmap_argb(2, 2, {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u});
    ASSERT_NE(image, nullptr);
    ImageLock lock;
    PixelView view;
    // Lock modes 0 and 4 are refused, as is a null image, and none of these refusals may leave a
    // bitmap recorded in the lock.
    EXPECT_FALSE(image_lock_view(image, 0, &lock, &view));
    EXPECT_FALSE(image_lock_view(image, 4, &lock, &view));
    EXPECT_FALSE(image_lock_view(nullptr, kImageLockRead, &lock, &view));
    EXPECT_EQ(lock.bitmap, nullptr);

    ASSERT_TRUE(image_lock_view(image, kImageLockReadWrite, &lock, &view));
    EXPECT_EQ(view.width, 2u);
    EXPECT_EQ(view.height, 2u);
    // Rows may be stored with either sign of stride; only its magnitude must cover 2 pixels of 4
    // bytes.
    EXPECT_GE(view.stride < 0 ? -view.stride : view.stride, 8);
    // Bytes lie B, G, R, A in memory: pixel (1, 1) = 0xDDEEFF00 reads 00, FF, EE, DD at byte
    // offset 4 of row 1.
    const uint8_t* p = image_view_row(view, 1) + 4;
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 0xEE);
    EXPECT_EQ(p[3], 0xDD);
    // Raising the blue byte of 0x11223344 by one makes the write-back visible as 0x11223345 once
    // the lock is released.
    image_view_row(view, 0)[0] = 0x45;  // written back on unlock
    // A bitmap cannot be locked twice; the refusal leaves the first lock alone.
    ImageLock second;
    PixelView second_view;
    EXPECT_FALSE(image_lock_view(image, kImageLockRead, &second, &second_view));
    EXPECT_TRUE(image_unlock_view(&lock));
    EXPECT_EQ(lock.bitmap, nullptr);
    EXPECT_TRUE(image_unlock_view(&lock));  // an unlocked record is accepted
    EXPECT_EQ(test_pixel(image, 0, 0), 0x11223345u);
    image_dispose(image);
}

TEST(ImageGdiplus, LockKeepsBottomUpStride)
{
    // A bitmap over caller memory stored bottom-up: GDI+ reports a negative
    // stride and the view's first row is still the top row.
    std::vector<uint32_t> storage = {0xFF000002u, 0xFF000002u, 0xFF000001u, 0xFF000001u};  // bottom row first
    GpBitmap* bitmap = nullptr;
    // Scan0 is storage[2], the top row; with stride -8, row 1 lies at storage[0], so the top row's
    // blue byte is 1 and the next row's is 2.
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, -8, PixelFormat32bppARGB,
                                        reinterpret_cast<BYTE*>(storage.data() + 2), &bitmap),
              Ok);
    ImageLock lock;
    PixelView view;
    ASSERT_TRUE(image_lock_view(bitmap, kImageLockRead, &lock, &view));
    EXPECT_LT(view.stride, 0);
    EXPECT_EQ(image_view_row(view, 0)[0], 1);
    EXPECT_EQ(image_view_row(view, 1)[0], 2);
    EXPECT_TRUE(image_unlock_view(&lock));
    image_dispose(bitmap);
}

TEST(ImageGdiplus, FromPixelsAndResolution)
{
    // Twelve bytes make one column of three BGRA pixels; the last, bytes 9 to 12, reads back as
    // ARGB 0x0C0B0A09.
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 1 x 3, BGRA
    GpImage* fresh = nullptr;
    // GDI+'s default resolution for a new bitmap is read first, so rejected cases can be compared
    // with it.
    ASSERT_TRUE(image_create_argb32(1, 1, &fresh));
    REAL default_x = 0, default_y = 0;
    resolution_of(fresh, &default_x, &default_y);
    image_dispose(fresh);

    // A resolution is applied only when both axes are positive, finite and at most 100000; a bad
    // value on one axis leaves both at the default, as {0, 96} shows.
    struct Case {
        float x, y;
        bool set;
    } cases[] = {{300, 150, true}, {0, 96, false}, {100001, 72, false}, {NAN, 72, false}, {100000, 1, true}};
    for (const Case& c : cases) {
        GpImage* image = nullptr;
        ASSERT_TRUE(image_from_pixels(rows, 1, 3, c.x, c.y, &image));
        EXPECT_EQ(test_pixel(image, 0, 2), 0x0C0B0A09u);
        REAL x = 0, y = 0;
        resolution_of(image, &x, &y);
        EXPECT_FLOAT_EQ(x, c.set ? c.x : default_x) << c.x;
        EXPECT_FLOAT_EQ(y, c.set ? c.y : default_y) << c.y;
        image_dispose(image);
    }
    GpImage* image = reinterpret_cast<GpImage*>(1);
    // A zero width and a null pixel pointer are refused, and the output is reset to nullptr.
    EXPECT_FALSE(image_from_pixels(rows, 0, 3, 96, 96, &image));
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(image_from_pixels(nullptr, 1, 3, 96, 96, &image));
}

TEST(ImageGdiplus, FromRgbaDepth)
{
    // One pixel of two-byte channels R, G, B, A; only the first byte of each survives, giving A
    // 0xDE, R 0x12, G 0x56, B 0x9A.
    const uint8_t rgba16[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    GpImage* image = nullptr;
    ASSERT_EQ(image_from_rgba_depth(rgba16, 1, 1, 16, &image), 0);
    EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
    EXPECT_EQ(test_pixel(image, 0, 0), 0xDE12569Au);
    image_dispose(image);

    const uint8_t rgba8[] = {10, 20, 30, 40, 50, 60, 70, 80};
    // With one-byte channels, pixel 1 is R 50, G 60, B 70, A 80, i.e. 0x50323C46.
    ASSERT_EQ(image_from_rgba_depth(rgba8, 2, 1, 8, &image), 0);
    EXPECT_EQ(test_pixel(image, 1, 0), 0x50323C46u);
    image_dispose(image);

    image = reinterpret_cast<GpImage*>(1);
    // Depth 4 is refused with result 1 and a cleared output.
    EXPECT_EQ(image_from_rgba_depth(rgba8, 2, 1, 4, &image), 1);
    EXPECT_EQ(image, nullptr);
}

TEST(ImageGdiplus, ToArgb32FromOtherFormats)
{
    // A 24-bit bitmap: the copy is 32-bit ARGB, opaque, same pixels and resolution.
    GpBitmap* rgb = nullptr;
    // A null scan0 with stride 0 lets GDI+ allocate the 24-bit pixels itself.
    ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat24bppRGB, nullptr, &rgb), Ok);
    GdipBitmapSetPixel(rgb, 2, 1, 0xFF102030u);
    GdipBitmapSetResolution(rgb, 200.0f, 300.0f);
    GpImage* image = rgb;
    // On success the pointer is replaced by a new ARGB image and the old one is disposed, so rgb
    // must not be used after this.
    ASSERT_TRUE(image_to_argb32(&image));
    EXPECT_NE(image, static_cast<GpImage*>(rgb));  // the old one is disposed
    EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
    EXPECT_EQ(test_pixel(image, 2, 1), 0xFF102030u);
    // Pixels never set come out opaque black, since 24-bit RGB carries no alpha.
    EXPECT_EQ(test_pixel(image, 0, 0), 0xFF000000u);
    REAL x = 0, y = 0;
    resolution_of(image, &x, &y);
    EXPECT_FLOAT_EQ(x, 200.0f);
    EXPECT_FLOAT_EQ(y, 300.0f);
    image_dispose(image);

    // Transparency survives the copy unchanged (no premultiplication).
    image = test_bitmap_argb(1, 1, {0x40806020u});
    ASSERT_TRUE(image_to_argb32(&image));
    EXPECT_EQ(test_pixel(image, 0, 0), 0x40806020u);
    image_dispose(image);
}

TEST(ImageGdiplus, ToArgb32DrawsMetafiles)
{
    // GDI+ cannot lock a metafile; it is drawn into the copy instead.
    HDC meta_dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(meta_dc, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    RECT r = {0, 0, 40, 30};
    FillRect(meta_dc, &r, brush);
    DeleteObject(brush);
    HENHMETAFILE emf = CloseEnhMetaFile(meta_dc);
    ASSERT_NE(emf, nullptr);
    GpMetafile* metafile = nullptr;
    // TRUE hands the EMF handle to the metafile object, so it is not deleted separately.
    ASSERT_EQ(GdipCreateMetafileFromEmf(emf, TRUE, &metafile), Ok);
    GpImage* image = metafile;
    ASSERT_TRUE(image_to_argb32(&image));
    EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(image_get_size_checked(image, &w, &h));
    // The centre is sampled so the check does not depend on where the fill's edges land; RGB(0, 0,
    // 255) is opaque blue, 0xFF0000FF.
    EXPECT_EQ(test_pixel(image, w / 2, h / 2), 0xFF0000FFu);
    image_dispose(image);
}

TEST(ImageGdiplus, ToArgb32FailureKeepsTheImage)
{
    GpBitmap* wide = nullptr;
    // 32769 is one past the 32768 side limit, so the conversion must fail and leave the image
    // untouched.
    ASSERT_EQ(GdipCreateBitmapFromScan0(32769, 1, 0, PixelFormat24bppRGB, nullptr, &wide), Ok);
    GpImage* image = wide;
    EXPECT_FALSE(image_to_argb32(&image));
    EXPECT_EQ(image, static_cast<GpImage*>(wide));
    UINT w = 0;
    EXPECT_EQ(GdipGetImageWidth(image, &w), Ok);  // still alive and owned by us
    EXPECT_EQ(w, 32769u);
    image_dispose(image);
    GpImage* none = nullptr;
    // A null image fails.
    EXPECT_FALSE(image_to_argb32(&none));
}

TEST(ImageGdiplus, ComposeBeside)
{
    // A 4 x 2 red image with a 3 x 1 blue one copied to its right on a green
    // canvas: the corner below the blue part keeps the fill.
    GpImage* red = test_bitmap_argb(4, 2, std::vector<uint32_t>(8, 0xFFFF0000u));
    GpImage* blue = test_bitmap_argb(3, 1, std::vector<uint32_t>(3, 0x800000FFu));
    GpImage* out = nullptr;
    // Rectangles are x, y, width, height on a 7 x 2 canvas; false copies the source pixels, alpha
    // included, instead of blending them.
    ASSERT_TRUE(image_compose(red, blue, 7, 2, {0, 0, 4, 2}, {4, 0, 3, 1}, 0xFF00FF00u, false, &out));
    EXPECT_EQ(test_pixel(out, 3, 1), 0xFFFF0000u);
    EXPECT_EQ(test_pixel(out, 4, 0), 0x800000FFu);  // copied, not blended
    EXPECT_EQ(test_pixel(out, 6, 1), 0xFF00FF00u);
    image_dispose(out);

    // Only the second image, blended over the fill.
    ASSERT_TRUE(image_compose(nullptr, blue, 3, 1, {}, {0, 0, 3, 1}, 0xFFFF0000u, true, &out));
    EXPECT_EQ(test_pixel(out, 1, 0), 0xFF7F0080u);  // 255 x 127/255, 255 x 128/255
    image_dispose(out);

    // A rectangle outside the canvas fails and leaves nothing behind.
    out = reinterpret_cast<GpImage*>(1);
    // x 1 plus width 4 reaches column 5 of a 4-wide canvas, so the call fails and resets the
    // sentinel.
    EXPECT_FALSE(image_compose(red, nullptr, 4, 2, {1, 0, 4, 2}, {}, 0, false, &out));
    EXPECT_EQ(out, nullptr);
    image_dispose(red);
    image_dispose(blue);
}

TEST(ImageGdiplus, FlattenOnColour)
{
    // Half-transparent white, fully transparent 0x123456 and opaque 0x654321: the transparent
    // pixel takes the colour exactly, the opaque one stays, and every result is opaque.
    GpImage* image = test_bitmap_argb(3, 1, {0x80FFFFFFu, 0x00123456u, 0xFF654321u});
    struct Case {
        uint32_t colour, first, second, third;
    } cases[] = {
        {0x000000u, 0xFF808080u, 0xFF000000u, 0xFF654321u},
        {0x0000FFu, 0xFF8080FFu, 0xFF0000FFu, 0xFF654321u},
        {0x120000FFu, 0xFF8080FFu, 0xFF0000FFu, 0xFF654321u},  // the top byte does not matter
        {0xEEEEEEu, 0xFFF7F7F7u, 0xFFEEEEEEu, 0xFF654321u},    // 238 x 127/255 + 128 = 246.5
    };
    for (const Case& c : cases) {
        GpImage* out = nullptr;
        ASSERT_TRUE(image_flatten_on_colour(image, c.colour, &out));
        EXPECT_EQ(test_pixel(out, 0, 0), c.first) << std::hex << c.colour;
        EXPECT_EQ(test_pixel(out, 1, 0), c.second) << std::hex << c.colour;
        EXPECT_EQ(test_pixel(out, 2, 0), c.third) << std::hex << c.colour;
        image_dispose(out);
    }
    image_dispose(image);
}

TEST(ImageGdiplus, CopyDpi)
{
    GpImage* source = test_bitmap_argb(1, 1, {0});
    GpImage* target = test_bitmap_argb(1, 1, {0});
    GdipBitmapSetResolution(static_cast<GpBitmap*>(source), 150.0f, 75.0f);
    EXPECT_TRUE(image_copy_dpi(source, target));
    REAL x = 0, y = 0;
    resolution_of(target, &x, &y);
    EXPECT_FLOAT_EQ(x, 150.0f);
    EXPECT_FLOAT_EQ(y, 75.0f);
    // A null source or target counts as nothing to copy and still reports success.
    EXPECT_TRUE(image_copy_dpi(nullptr, target));
    EXPECT_TRUE(image_copy_dpi(source, nullptr));
    image_dispose(source);
    image_dispose(target);
}

// Files as GDI+ loads them: a GIF's transparent colour lives only in its
// palette (8-bit indexed, no alpha flag in the format), a PNG's alpha in the
// format.
TEST(ImageGdiplus, OpacityReadsFormatAndPalette)
{
    struct Row {
        const wchar_t* file;
        PixelFormat format;
        bool opaque;
    } rows[] = {
        {L"gif-transparent.gif", PixelFormat8bppIndexed, false},
        {L"pattern.gif", PixelFormat8bppIndexed, true},
        {L"png8-rgba.png", PixelFormat32bppARGB, false},
        {L"png8-rgb.png", PixelFormat24bppRGB, true},
    };
    for (const Row& row : rows) {
        // Each file is decoded by GDI+ itself, so the test sees the formats and palettes GDI+
        // produces.
        const std::wstring name = row.file, path = test_data_dir() + L"decode\\" + name;
        const std::string label(name.begin(), name.end());
        GpImage* image = nullptr;
        ASSERT_EQ(GdipLoadImageFromFile(path.c_str(), &image), Ok) << label;
        // Preset to 1 so the call is seen to write the format.
        uint32_t format = 1;
        EXPECT_EQ(image_is_opaque(image, &format), row.opaque) << label;
        EXPECT_EQ(format, row.format) << label;
        image_dispose(image);
    }
    uint32_t format = 1;
    // A null image is not opaque and reports format 0.
    EXPECT_FALSE(image_is_opaque(nullptr, &format));
    EXPECT_EQ(format, 0u);
}

TEST(ImageGdiplus, MemoryStatus)
{
    // One byte fits on any machine and UINT64_MAX on none, so both results hold whatever memory is
    // free.
    EXPECT_TRUE(image_memory_status_allows(1));
    EXPECT_FALSE(image_memory_status_allows(UINT64_MAX));
}

}  // namespace
