/*
 * Builds and converts the GDI bitmaps behind thumbnail cells and cache entries.
 * thumbcache_draw_cell paints a picture centred on a background, either into a screen-compatible
 * cell bitmap or into a 32-bit top-down DIB of the fitted size. thumbcache_reduce_bitmap can then
 * swap such a DIB for an 8-bit palettised one. thumbcache_entry_from_bitmap reads a bitmap back as
 * 8- or 32-bit rows and packs them into an entry, and thumbcache_dib_from_entry turns an entry
 * view back into a DIB; every DIB made here comes from thumbcache_create_dib.
 */
#include "thumbs/thumbcache_bitmap.h"

#include <cstring>

#include "image/image_alloc.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbcache_reduce.h"
#include "thumbs/thumbcache_sizes.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// A BITMAPINFO with room for a full 256-colour table, since BITMAPINFO itself declares a single
// RGBQUAD.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// Bytes per row padded to a multiple of 4; for example width 5 at 8 bits gives (40 + 31) / 32 = 2
// words, so 8 bytes.
uint32_t stride_of(uint32_t width, uint32_t bits) { return ((width * bits + 31) / 32) * 4; }

// Draws the picture into dc with its edges sharp: bicubic sampling past the
// border would blend in transparent pixels, so the source is mirrored there.
void draw_picture(HDC dc, GpImage* picture, int x, int y, uint32_t width, uint32_t height)
{
    // A zero-sized or unreadable source draws nothing and leaves the background as filled.
    UINT source_width = 0, source_height = 0;
    if (GdipGetImageWidth(picture, &source_width) != Ok || GdipGetImageHeight(picture, &source_height) != Ok ||
        !source_width || !source_height)
        return;
    GpGraphics* graphics = nullptr;
    GpImageAttributes* attributes = nullptr;
    // Either object may fail to be created; each is released on its own below, so a half-made pair
    // leaks nothing.
    if (GdipCreateFromHDC(dc, &graphics) == Ok && GdipCreateImageAttributes(&attributes) == Ok) {
        GdipSetImageAttributesWrapMode(attributes, WrapModeTileFlipXY, 0, FALSE);
        GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
        GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
        // The whole source is scaled into the width by height rectangle at x, y.
        GdipDrawImageRectRectI(graphics, picture, x, y, static_cast<INT>(width), static_cast<INT>(height), 0, 0,
                               static_cast<INT>(source_width), static_cast<INT>(source_height), UnitPixel,
                               attributes, nullptr, nullptr);
    }
    if (attributes)
        GdipDisposeImageAttributes(attributes);
    if (graphics)
        GdipDeleteGraphics(graphics);
}

}  // namespace

HBITMAP thumbcache_create_dib(uint32_t width, uint32_t height, uint32_t bits, const uint8_t* palette, void** rows)
{
    *rows = nullptr;
    // Out-of-range sides or a depth other than 8 or 32 return null with *rows null.
    if (width < 1 || height < 1 || width > THUMBCACHE_MAX_SIDE + 0u || height > THUMBCACHE_MAX_SIDE + 0u ||
        (bits != 8 && bits != 32))
        return nullptr;
    DibInfo info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = static_cast<LONG>(width);
    // A negative height makes the DIB top-down, so the first row in memory is the top of the
    // picture, the same order GetDIBits uses in thumbcache_entry_from_bitmap.
    info.header.biHeight = -static_cast<LONG>(height);
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    // Without a palette, the 256 table entries stay zeroed.
    if (bits == 8) {
        info.header.biClrUsed = info.header.biClrImportant = 256;
        if (palette)
            memcpy(info.colours, palette, sizeof info.colours);
    }
    // CreateDIBSection points *rows at pixel memory owned by the bitmap; it lives until the bitmap
    // is deleted.
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, rows, nullptr, 0);
}

HBITMAP thumbcache_draw_cell(GpImage* picture, uint32_t fit_width, uint32_t fit_height, int mode)
{
    // In normal mode the bitmap is always a full cell and the picture is centred; in other modes
    // it is exactly fit size, so the offsets below are 0. For example, fit_width 120 in a cell 160
    // wide gives x = 20.
    uint32_t width = THUMBCACHE_CELL, height = THUMBCACHE_CELL;
    if (picture && mode != THUMBS_COLOUR_NORMAL) {
        width = fit_width;
        height = fit_height;
    }
    HDC screen = GetDC(nullptr);
    HDC dc = screen ? CreateCompatibleDC(screen) : nullptr;
    HBITMAP bitmap = nullptr;
    if (dc) {
        void* rows = nullptr;
        // CreateCompatibleBitmap uses the screen DC, because a bitmap compatible with a fresh
        // memory DC would be monochrome.
        bitmap = mode == THUMBS_COLOUR_NORMAL ? CreateCompatibleBitmap(screen, THUMBCACHE_CELL, THUMBCACHE_CELL)
                                              : thumbcache_create_dib(width, height, 32, nullptr, &rows);
    }
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH background = CreateSolidBrush(THUMBCACHE_BACKGROUND);
        const RECT all = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        if (background) {
            FillRect(dc, &all, background);
            DeleteObject(background);
        }
        if (picture)
            draw_picture(dc, picture, static_cast<int>(width - fit_width) / 2, static_cast<int>(height - fit_height) / 2,
                         fit_width, fit_height);
        // Pending GDI drawing is flushed before the DIB memory can be read, and the old object is
        // selected back so the bitmap is free once the DC is deleted.
        GdiFlush();
        SelectObject(dc, old);
    }
    if (dc)
        DeleteDC(dc);
    if (screen)
        ReleaseDC(nullptr, screen);
    return bitmap;
}

bool thumbcache_reduce_bitmap(HBITMAP* bitmap)
{
    DIBSECTION section;
    // A bitmap from CreateCompatibleBitmap is not a DIB section: GetObjectW then fills only a
    // BITMAP, the size test fails and the bitmap is left as it was.
    if (!bitmap || !*bitmap || GetObjectW(*bitmap, sizeof section, &section) != sizeof section ||
        section.dsBm.bmBitsPixel != 32 || !section.dsBm.bmBits)
        return false;
    const uint32_t width = static_cast<uint32_t>(section.dsBm.bmWidth);
    const uint32_t height = static_cast<uint32_t>(section.dsBm.bmHeight);
    const uint32_t index_stride = stride_of(width, 8);
    ThumbCacheReduction* reduction = thumbcache_reduction_new();
    uint8_t* indices = static_cast<uint8_t*>(image_alloc_array(height, index_stride));
    uint8_t palette[1024];
    bool done = false;
    // Drawing must reach bmBits before the reduction reads it directly.
    GdiFlush();
    if (reduction && indices &&
        thumbcache_reduce_256(reduction, static_cast<const uint8_t*>(section.dsBm.bmBits), width, height,
                              static_cast<size_t>(section.dsBm.bmWidthBytes), indices, index_stride, palette,
                              nullptr)) {
        void* rows = nullptr;
        HBITMAP reduced = thumbcache_create_dib(width, height, 8, palette, &rows);
        if (reduced) {
            // Both buffers use stride_of(width, 8), so one block copy fills the new DIB.
            memcpy(rows, indices, static_cast<size_t>(height) * index_stride);
            // The original is deleted only once its replacement exists; on any failure *bitmap is
            // unchanged and false is returned.
            DeleteObject(*bitmap);
            *bitmap = reduced;
            done = true;
        }
    }
    image_free(indices);
    thumbcache_reduction_free(reduction);
    return done;
}

HBITMAP thumbcache_dib_from_entry(const ThumbCacheEntryView* view)
{
    void* rows = nullptr;
    // The copy assumes view->stride equals the padded stride this DIB gets for its width and bits.
    HBITMAP bitmap = thumbcache_create_dib(view->width, view->height, view->bits, view->palette, &rows);
    if (bitmap)
        memcpy(rows, view->rows, static_cast<size_t>(view->height) * view->stride);
    return bitmap;
}

uint8_t* thumbcache_entry_from_bitmap(HBITMAP bitmap, int compress, uint32_t* length)
{
    *length = 0;
    BITMAP b;
    if (!bitmap || GetObjectW(bitmap, sizeof b, &b) == 0 || b.bmWidth < 1 || b.bmHeight < 1 ||
        b.bmWidth > LONG{THUMBCACHE_MAX_SIDE} || b.bmHeight > LONG{THUMBCACHE_MAX_SIDE})
        return nullptr;
    const uint32_t width = static_cast<uint32_t>(b.bmWidth), height = static_cast<uint32_t>(b.bmHeight);
    // Depths other than 8 are read back as 32-bit; for 8 bits GetDIBits also fills info.colours.
    const uint32_t bits = b.bmBitsPixel == 8 ? 8 : 32;
    const uint32_t stride = stride_of(width, bits);
    uint8_t* rows = static_cast<uint8_t*>(image_alloc_array(height, stride));
    DibInfo info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = static_cast<LONG>(width);
    info.header.biHeight = -static_cast<LONG>(height);
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    if (bits == 8)
        info.header.biClrUsed = 256;
    uint8_t* entry = nullptr;
    // When the row buffer cannot be allocated, nothing is read and null is returned with *length
    // 0.
    HDC screen = rows ? GetDC(nullptr) : nullptr;
    if (screen) {
        const int got = GetDIBits(screen, bitmap, 0, height, rows, reinterpret_cast<BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (got == static_cast<int>(height)) {
            // The fourth byte of each colour entry is zeroed before the table goes into the entry.
            for (RGBQUAD& c : info.colours)
                c.rgbReserved = 0;
            uint32_t raw_length = 0;
            uint8_t* raw = thumbcache_entry_make_raw(width, height, bits, reinterpret_cast<uint8_t*>(info.colours),
                                                     rows, stride, &raw_length);
            uint32_t packed_length = 0;
            // The raw entry is kept when compression is not asked for or fails; it is freed only
            // when the packed one replaces it. The caller owns whichever buffer is returned.
            uint8_t* packed = raw && compress ? thumbcache_entry_compress(raw, raw_length, &packed_length) : nullptr;
            if (packed) {
                thumbcache_entry_free(raw);
                entry = packed;
                *length = packed_length;
            } else {
                entry = raw;
                *length = raw ? raw_length : 0;
            }
        }
    }
    image_free(rows);
    return entry;
}
