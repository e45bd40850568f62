// Paste, first half: the first readable image on the clipboard.
#include <cstring>

#include "decode/decode_png.h"
#include "image/image_alloc.h"
#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "viewer/clip_dib.h"
#include "viewer/viewer_clipboard.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Copies the data of one format out of the clipboard and closes it again, so
// another program is never kept waiting while we decode. Null when the
// format is missing, the clipboard busy or the block empty or above 1 GiB.
uint8_t* copy_format(HWND window, UINT format, uint64_t* size)
{
    *size = 0;
    if (!IsClipboardFormatAvailable(format) || !OpenClipboard(window))
        return nullptr;
    uint8_t* copy = nullptr;
    HANDLE data = GetClipboardData(format);
    const uint64_t bytes = data ? GlobalSize(data) : 0;
    if (bytes != 0 && bytes <= kClipMaxDataBytes) {
        const void* p = GlobalLock(data);
        if (p) {
            copy = static_cast<uint8_t*>(image_alloc_array(bytes, 1));
            if (copy) {
                std::memcpy(copy, p, static_cast<size_t>(bytes));
                *size = bytes;
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return copy;
}

// The clipboard's formats in its own order (at most capacity). 0 when it
// cannot be opened.
uint32_t list_formats(HWND window, uint32_t* listed, uint32_t capacity)
{
    if (!OpenClipboard(window))
        return 0;
    uint32_t count = 0;
    for (UINT f = EnumClipboardFormats(0); f != 0 && count < capacity; f = EnumClipboardFormats(f))
        listed[count++] = f;
    CloseClipboard();
    return count;
}

// CF_BITMAP: read through GetDIBits on the screen DC as top-down 32-bit
// BI_RGB; a device bitmap has no meaningful alpha, so every pixel is opaque.
bool read_bitmap(HWND window, GpImage** out)
{
    if (!IsClipboardFormatAvailable(CF_BITMAP) || !OpenClipboard(window))
        return false;
    bool ok = false;
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info{};
    if (bitmap && GetObjectW(bitmap, sizeof info, &info) == sizeof info && info.bmWidth > 0 && info.bmHeight > 0 &&
        image_size_ok(static_cast<uint32_t>(info.bmWidth), static_cast<uint32_t>(info.bmHeight))) {
        width = static_cast<uint32_t>(info.bmWidth);
        height = static_cast<uint32_t>(info.bmHeight);
        pixels = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(width) * height, 4));
    }
    if (pixels) {
        BITMAPINFO bi = image_dib32_info(static_cast<int32_t>(width), static_cast<int32_t>(height));
        HDC screen = GetDC(nullptr);
        if (screen) {
            ok = GetDIBits(screen, bitmap, 0, height, pixels, &bi, DIB_RGB_COLORS) == static_cast<int>(height);
            ReleaseDC(nullptr, screen);
        }
    }
    CloseClipboard();
    if (ok) {
        for (uint64_t i = 0, n = static_cast<uint64_t>(width) * height; i < n; ++i)
            pixels[4 * i + 3] = 255;
        ok = image_from_pixels(pixels, width, height, 96.0f, 96.0f, out);
    }
    image_free(pixels);
    return ok;
}

}  // namespace

bool clip_decode_png(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    *out = nullptr;
    uint32_t width = 0, height = 0;
    float header_dpi_x = 96.0f, header_dpi_y = 96.0f;
    if (!clip_png_header(bytes, size, &width, &height, &header_dpi_x, &header_dpi_y) || size > kClipMaxDataBytes)
        return false;
    uint8_t* rgba = nullptr;
    uint32_t bits = 0;
    double dpi_x = 0, dpi_y = 0;
    if (decode_png_lodepng(bytes, static_cast<size_t>(size), &rgba, &width, &height, &bits, &dpi_x, &dpi_y) !=
        DECODE_PNG_OK)
        return false;
    GpImage* image = nullptr;
    bool ok = image_from_rgba_depth(rgba, width, height, bits, &image) == 0;
    decode_png_free_pixels(rgba);
    // Without a pHYs chunk in metres the pasted image has the screen's 96 dpi.
    if (!(dpi_x > 0 && dpi_y > 0))
        dpi_x = dpi_y = 96.0;
    ok = ok && GdipBitmapSetResolution(static_cast<GpBitmap*>(image), static_cast<REAL>(dpi_x),
                                       static_cast<REAL>(dpi_y)) == Ok;
    if (ok)
        *out = image;
    else
        image_dispose(image);
    return ok;
}

bool clip_decode_format_bytes(const uint8_t* bytes, uint64_t size, bool is_png, GpImage** out)
{
    *out = nullptr;
    if (is_png)
        return clip_decode_png(bytes, size, out);
    ClipDibImage dib;
    if (!clip_dib_read(bytes, size, &dib))
        return false;
    const bool ok = image_from_pixels(dib.pixels, dib.width, dib.height, dib.dpi_x, dib.dpi_y, out);
    clip_dib_free(&dib);
    return ok;
}

bool clip_read_image(HWND window, GpImage** out)
{
    *out = nullptr;
    const UINT png = RegisterClipboardFormatW(L"PNG");
    const UINT image_png = RegisterClipboardFormatW(L"image/png");
    uint32_t listed[256];
    const uint32_t count = list_formats(window, listed, 256);
    uint32_t order[4];
    clip_paste_format_order(listed, count, png, image_png, order);
    for (int i = 0; i < 4; ++i) {
        if (order[i] == 0)
            continue;  // a name that could not be registered
        uint64_t size = 0;
        uint8_t* bytes = copy_format(window, order[i], &size);
        if (!bytes)
            continue;
        const bool decoded = clip_decode_format_bytes(bytes, size, i < 2, out);
        image_free(bytes);
        if (decoded)
            return true;
    }
    return read_bitmap(window, out);
}
