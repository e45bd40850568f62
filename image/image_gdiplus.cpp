/*
 * Wraps the GDI+ flat API for images kept as 32-bit ARGB bitmaps. Pixel work goes through
 * image_lock_view, which locks a whole bitmap in that format and checks the view, and
 * image_unlock_view releases it; each caller here unlocks even when the work in between failed.
 * image_to_argb32 replaces an image with a working-format copy, locking the source when it is a
 * lockable bitmap and otherwise drawing it 1:1. image_compose fills a new canvas and pastes up to
 * two images onto it in order. The creating functions null their out pointer first, set it only on
 * success and dispose whatever they made on a failing path.
 */
#include "image/image_gdiplus.h"

#include <cstddef>

#include "image/image_alloc.h"
#include "image/image_limits.h"
#include "image/image_opacity.h"
#include "image/pixel_compose.h"
#include "image/pixel_convert.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// A bitmap of the working format; its pixels are whatever GDI+ gives a new
// bitmap, so callers that do not overwrite every pixel clear it first.
GpBitmap* create_bitmap_raw(uint32_t width, uint32_t height)
{
    // Sizes are screened by image_size_ok before GDI+ sees them; a null scan0 with stride 0 lets
    // GDI+ allocate and own the pixels.
    if (!image_size_ok(width, height))
        return nullptr;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppARGB,
                                  nullptr, &bitmap) != Ok)
        return nullptr;
    return bitmap;
}

bool clear_bitmap(GpBitmap* bitmap)
{
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(bitmap, kImageLockWrite, &lock, &view))
        return false;
    PixelRect whole{0, 0, static_cast<int32_t>(view.width), static_cast<int32_t>(view.height)};
    bool filled = image_fill_rect(view, whole, 0);
    bool unlocked = image_unlock_view(&lock);
    return filled && unlocked;
}

bool is_bitmap(GpImage* image)
{
    ImageType type = ImageTypeUnknown;
    return image && GdipGetImageType(image, &type) == Ok && type == ImageTypeBitmap;
}

bool set_resolution_if_valid(GpImage* target, double dpi_x, double dpi_y)
{
    // A resolution that image_resolution_ok rejects is skipped and counts as success, so an image
    // without usable DPI does not fail; a valid one on a non-bitmap target is a failure.
    if (!image_resolution_ok(dpi_x, dpi_y))
        return true;
    if (!is_bitmap(target))
        return false;
    return GdipBitmapSetResolution(static_cast<GpBitmap*>(target), static_cast<REAL>(dpi_x),
                                   static_cast<REAL>(dpi_y)) == Ok;
}

// Copies the rows of a source that GDI+ can lock as 32-bit ARGB. False when
// the source cannot be locked (*locked false) or the copy failed.
bool copy_by_lock(GpImage* source, GpBitmap* target, bool* locked)
{
    ImageLock source_lock;
    PixelView source_view;
    *locked = is_bitmap(source) && image_lock_view(source, kImageLockRead, &source_lock, &source_view);
    if (!*locked)
        return false;
    bool copied = false;
    ImageLock target_lock;
    PixelView target_view;
    if (image_lock_view(target, kImageLockWrite, &target_lock, &target_view)) {
        copied = image_copy_pixels(target_view, source_view);
        // The target is unlocked before the source; a failed unlock of either makes the result
        // false.
        copied = image_unlock_view(&target_lock) && copied;
    }
    copied = image_unlock_view(&source_lock) && copied;
    return copied;
}

// For images GDI+ cannot lock in the working format (metafiles above all):
// draw the whole source 1:1 without filtering onto the cleared target.
bool copy_by_drawing(GpImage* source, GpBitmap* target, uint32_t width, uint32_t height)
{
    // Cleared first, since drawing may leave pixels untouched and create_bitmap_raw gives
    // undefined ones.
    if (!clear_bitmap(target))
        return false;
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(target, &graphics) != Ok)
        return false;
    RectF bounds(0.0f, 0.0f, static_cast<REAL>(width), static_cast<REAL>(height));
    Unit bounds_unit = UnitPixel;
    // The source's own bounds may start away from the origin or use a unit other than pixels; when
    // they cannot be read, the whole width x height in pixels is used.
    if (GdipGetImageBounds(source, &bounds, &bounds_unit) != Ok) {
        bounds = RectF(0.0f, 0.0f, static_cast<REAL>(width), static_cast<REAL>(height));
        bounds_unit = UnitPixel;
    }
    // Source copy writes the source pixels, alpha included, instead of blending them onto the
    // cleared target, and nearest neighbour with half-pixel offset samples without filtering. The
    // && chain stops at the first failed setting, and then nothing is drawn.
    bool drawn = GdipSetPageUnit(graphics, UnitPixel) == Ok &&
                 GdipSetCompositingMode(graphics, CompositingModeSourceCopy) == Ok &&
                 GdipSetInterpolationMode(graphics, InterpolationModeNearestNeighbor) == Ok &&
                 GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf) == Ok &&
                 GdipDrawImageRectRect(graphics, source, 0.0f, 0.0f, static_cast<REAL>(width),
                                       static_cast<REAL>(height), bounds.X, bounds.Y, bounds.Width,
                                       bounds.Height, bounds_unit, nullptr, nullptr, nullptr) == Ok;
    drawn = GdipDeleteGraphics(graphics) == Ok && drawn;
    return drawn;
}

// Draws one image into a rectangle of the locked canvas.
bool paste_into(const PixelView& canvas, GpImage* image, const PixelRect& rect, bool blend)
{
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return false;
    bool pasted = image_draw_composite(canvas, rect, view, !blend);
    return image_unlock_view(&lock) && pasted;
}

}  // namespace

bool image_get_size_checked(GpImage* image, uint32_t* width, uint32_t* height)
{
    UINT w = 0, h = 0;
    if (!image || GdipGetImageWidth(image, &w) != Ok || GdipGetImageHeight(image, &h) != Ok)
        return false;
    if (!image_size_ok(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}

bool image_lock_view(GpImage* image, uint32_t mode, ImageLock* lock, PixelView* view)
{
    uint32_t width = 0, height = 0;
    // mode reaches GdipBitmapLockBits unchanged, so the kImageLock values must be the platform's
    // lock-mode bits; the range test rejects anything outside read..read-write.
    if (mode < kImageLockRead || mode > kImageLockReadWrite || !is_bitmap(image) ||
        !image_get_size_checked(image, &width, &height))
        return false;
    GpBitmap* bitmap = static_cast<GpBitmap*>(image);
    Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    BitmapData data{};
    if (GdipBitmapLockBits(bitmap, &whole, mode, PixelFormat32bppARGB, &data) != Ok)
        return false;
    PixelView locked;
    locked.data = static_cast<uint8_t*>(data.Scan0);
    locked.width = data.Width;
    locked.height = data.Height;
    locked.stride = data.Stride;
    // The locked size must match what was asked and image_view_is_valid must accept the view;
    // otherwise the bits are unlocked at once, so a false return never leaves a lock held.
    if (locked.width != width || locked.height != height || !image_view_is_valid(locked)) {
        GdipBitmapUnlockBits(bitmap, &data);
        return false;
    }
    // lock keeps the bitmap and BitmapData that GdipBitmapUnlockBits needs; a non-null bitmap
    // marks it as held.
    lock->bitmap = bitmap;
    lock->data = data;
    *view = locked;
    return true;
}

bool image_unlock_view(ImageLock* lock)
{
    // A null or already released lock is a successful no-op, and the lock is emptied even when
    // unlocking fails, so a second call does nothing.
    if (!lock || !lock->bitmap)
        return true;
    bool unlocked = GdipBitmapUnlockBits(lock->bitmap, &lock->data) == Ok;
    lock->bitmap = nullptr;
    lock->data = BitmapData{};
    return unlocked;
}

bool image_create_argb32(uint32_t width, uint32_t height, GpImage** out)
{
    *out = nullptr;
    GpBitmap* bitmap = create_bitmap_raw(width, height);
    if (!bitmap)
        return false;
    if (!clear_bitmap(bitmap)) {
        GdipDisposeImage(bitmap);
        return false;
    }
    *out = bitmap;
    return true;
}

bool image_to_argb32(GpImage** image)
{
    if (!image || !*image)
        return false;
    // The source is disposed only after the copy and its DPI succeed; any earlier failure disposes
    // the copy and leaves *image holding the source.
    GpImage* source = *image;
    uint32_t width = 0, height = 0;
    if (!image_get_size_checked(source, &width, &height))
        return false;
    GpBitmap* copy = create_bitmap_raw(width, height);
    if (!copy)
        return false;
    bool locked = false;
    bool ok = copy_by_lock(source, copy, &locked);
    // Drawing is the fallback only when the source could not be locked; a lock that succeeded with
    // a copy that failed is not retried.
    if (!locked)
        ok = copy_by_drawing(source, copy, width, height);
    ok = ok && image_copy_dpi(source, copy);
    ok = ok && GdipDisposeImage(source) == Ok;
    if (!ok) {
        GdipDisposeImage(copy);
        return false;
    }
    *image = copy;
    return true;
}

bool image_from_pixels(const uint8_t* rows, uint32_t width, uint32_t height, float dpi_x, float dpi_y,
                       GpImage** out)
{
    *out = nullptr;
    if (!rows)
        return false;
    GpImage* bitmap = nullptr;
    if (!image_create_argb32(width, height, &bitmap))
        return false;
    PixelView source;
    // The caller's rows are tightly packed: 4 bytes per pixel and no padding between rows.
    source.data = const_cast<uint8_t*>(rows);  // only read
    source.width = width;
    source.height = height;
    source.stride = static_cast<int64_t>(width) * 4;
    ImageLock lock;
    PixelView target;
    bool ok = false;
    if (image_lock_view(bitmap, kImageLockWrite, &lock, &target)) {
        ok = image_copy_pixels(target, source);
        ok = image_unlock_view(&lock) && ok;
    }
    ok = ok && set_resolution_if_valid(bitmap, dpi_x, dpi_y);
    if (!ok) {
        GdipDisposeImage(bitmap);
        return false;
    }
    *out = bitmap;
    return true;
}

int image_from_rgba_depth(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bits, GpImage** out)
{
    *out = nullptr;
    // Unlike its neighbours, this answers 0 on success and 1 on any failure.
    if (!rgba || (bits != 8 && bits != 16) || !image_size_ok(width, height))
        return 1;
    // Every pixel is written below, so the bitmap needs no clearing.
    GpBitmap* bitmap = create_bitmap_raw(width, height);
    if (!bitmap)
        return 1;
    // Bytes of input are 4 channels of bits / 8 bytes each: 3 x 2 pixels at 16 bits give 3 * 2 * 4
    // * 2 = 48. The product is formed in 64 bits after image_size_ok has bounded the sides.
    uint64_t size = static_cast<uint64_t>(width) * height * 4 * (bits / 8);
    ImageLock lock;
    PixelView target;
    bool ok = false;
    if (image_lock_view(bitmap, kImageLockWrite, &lock, &target)) {
        ok = image_rgba_to_bgra(rgba, size, bits, target);
        ok = image_unlock_view(&lock) && ok;
    }
    if (!ok) {
        GdipDisposeImage(bitmap);
        return 1;
    }
    *out = bitmap;
    return 0;
}

bool image_copy_dpi(GpImage* source, GpImage* target)
{
    REAL dpi_x = 0.0f, dpi_y = 0.0f;
    // A missing image or an unreadable resolution leaves the target as it is and still counts as
    // success.
    if (!source || !target || GdipGetImageHorizontalResolution(source, &dpi_x) != Ok ||
        GdipGetImageVerticalResolution(source, &dpi_y) != Ok)
        return true;
    return set_resolution_if_valid(target, dpi_x, dpi_y);
}

bool image_compose(GpImage* first, GpImage* second, uint32_t canvas_width, uint32_t canvas_height,
                   const PixelRect& first_rect, const PixelRect& second_rect, uint32_t fill, bool blend,
                   GpImage** out)
{
    *out = nullptr;
    GpImage* canvas = nullptr;
    if (!image_create_argb32(canvas_width, canvas_height, &canvas))
        return false;
    ImageLock lock;
    PixelView view;
    // Fill, then first, then second, each over what came before, so second lies on top where they
    // overlap; either image may be null.
    bool ok = image_lock_view(canvas, kImageLockReadWrite, &lock, &view);
    if (ok) {
        PixelRect whole{0, 0, static_cast<int32_t>(view.width), static_cast<int32_t>(view.height)};
        ok = image_fill_rect(view, whole, fill);
        if (ok && first)
            ok = paste_into(view, first, first_rect, blend);
        if (ok && second)
            ok = paste_into(view, second, second_rect, blend);
        ok = image_unlock_view(&lock) && ok;
    }
    if (!ok) {
        GdipDisposeImage(canvas);
        return false;
    }
    *out = canvas;
    return true;
}

bool image_flatten_on_colour(GpImage* image, uint32_t colour, GpImage** out)
{
    *out = nullptr;
    uint32_t width = 0, height = 0;
    if (!image_get_size_checked(image, &width, &height))
        return false;
    PixelRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The fill gets alpha 0xFF whatever colour's top byte holds, so 0x00FFFFFF becomes 0xFFFFFFFF,
    // and the image is pasted with blending on.
    return image_compose(image, nullptr, width, height, whole, whole, 0xFF000000u | colour, true, out);
}

// image_format_opaque reads raw GDI+ format and palette flags, so its own bit constants are pinned
// to the platform's at compile time.
static_assert(kImageFormatIndexed == PixelFormatIndexed && kImageFormatAlpha == PixelFormatAlpha &&
                  kImageFormatPremultiplied == PixelFormatPAlpha && kImagePaletteHasAlpha == PaletteFlagsHasAlpha,
              "the opacity rule reads the platform's format and palette bits");

bool image_is_opaque(GpImage* image, uint32_t* pixel_format)
{
    PixelFormat format = 0;
    // A missing image or an unreadable format is treated as format 0, and that 0 is what
    // *pixel_format reports.
    if (!image || GdipGetImagePixelFormat(image, &format) != Ok)
        format = 0;
    *pixel_format = format;
    // Non-indexed formats are judged from the format bits alone; indexed ones also need the
    // palette.
    if (!(format & PixelFormatIndexed))
        return image_format_opaque(format, nullptr, 0, 0);
    INT size = 0;
    // A palette size that cannot be read, or one smaller than the ColorPalette header, means not
    // opaque.
    if (GdipGetImagePaletteSize(image, &size) != Ok || size < static_cast<INT>(sizeof(ColorPalette)))
        return false;
    ColorPalette* palette = static_cast<ColorPalette*>(image_alloc_array(static_cast<uint64_t>(size), 1));
    bool opaque = false;
    if (palette && GdipGetImagePalette(image, palette, size) == Ok) {
        // Only the entries that fit in the size GDI+ gave are read.
        const uint64_t room = (static_cast<uint64_t>(size) - offsetof(ColorPalette, Entries)) / sizeof(ARGB);
        const uint32_t count = palette->Count <= room ? palette->Count : 0;
        opaque = image_format_opaque(format, reinterpret_cast<const uint32_t*>(palette->Entries), count,
                                     palette->Flags);
    }
    image_free(palette);
    return opaque;
}

bool image_dispose(GpImage* image)
{
    return !image || GdipDisposeImage(image) == Ok;
}

bool image_memory_status_allows(uint64_t bytes_needed)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return false;
    // A failed memory query refuses; otherwise image_memory_allows decides from total and
    // available physical memory and the available page file.
    return image_memory_allows(status.ullTotalPhys, status.ullAvailPhys, status.ullAvailPageFile, bytes_needed);
}
