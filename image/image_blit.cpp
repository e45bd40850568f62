/*
 * Draws a GDI+ bitmap 1:1 into a DC. The dest rectangle is clipped by the update rectangle and
 * that part is locked as 32-bit ARGB. draw_bands then converts it band by band with
 * image_checker_band into one process-wide heap buffer, and SetDIBitsToDevice draws each band.
 * That buffer, g_image_band_buffer, is shared between paints and only ever grows. image_dib32_info
 * supplies the top-down 32-bit header used both for the bands and by image_create_dib32.
 */
#include "image/image_blit.h"

#include "image/image_limits.h"
#include "image/pixel_convert.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Band height comes from this: width 1000 gives 4194304 / 4000 = 1048 rows, cut to 128; width
// 65535 gives 16 rows.
constexpr uint64_t kBandBytes = 4194304;  // 4 MiB of converted pixels per band
constexpr uint32_t kBandMaxRows = 128;

// Reused from paint to paint so that painting a large image allocates
// nothing once the buffer has grown. Never shrunk; lives until the process
// ends.
struct BandBuffer {
    void* block;
    uint64_t bytes;
};
BandBuffer g_image_band_buffer = {nullptr, 0};

// The old block is freed before the larger one is taken, so its contents are lost, which does no
// harm because draw_bands rewrites the buffer before each draw. On failure the recorded size drops
// to 0 and the next call tries again.
bool band_buffer_reserve(uint64_t bytes)
{
    if (g_image_band_buffer.bytes >= bytes)
        return true;
    HANDLE heap = GetProcessHeap();
    if (g_image_band_buffer.block)
        HeapFree(heap, 0, g_image_band_buffer.block);
    g_image_band_buffer.block = HeapAlloc(heap, 0, static_cast<SIZE_T>(bytes));
    g_image_band_buffer.bytes = g_image_band_buffer.block ? bytes : 0;
    return g_image_band_buffer.block != nullptr;
}

// Rectangles in 64 bits: RECT edges near INT_MIN/INT_MAX must not wrap when
// subtracted.
struct Span {
    int64_t left, top, right, bottom;
};

Span span_of(const RECT& r)
{
    return Span{r.left, r.top, r.right, r.bottom};
}

bool draw_bands(HDC dc, const BitmapData& locked, const Span& area, bool opaque)
{
    uint32_t width = static_cast<uint32_t>(area.right - area.left);
    uint32_t height = static_cast<uint32_t>(area.bottom - area.top);
    // width and height are at least 1 here, because image_blit_to_dc returns before an empty area,
    // so band_rows ends at least 1.
    uint32_t band_rows = static_cast<uint32_t>(kBandBytes / (4ull * width));
    if (band_rows > kBandMaxRows)
        band_rows = kBandMaxRows;
    if (band_rows > height)
        band_rows = height;
    if (!band_buffer_reserve(static_cast<uint64_t>(band_rows) * width * 4))
        return false;
    uint8_t* buffer = static_cast<uint8_t*>(g_image_band_buffer.block);
    const uint8_t* top = static_cast<const uint8_t*>(locked.Scan0);
    int64_t stride = locked.Stride;

    BITMAPINFO info = image_dib32_info(static_cast<int32_t>(width), 0);
    for (uint32_t start = 0; start < height; start += band_rows) {
        uint32_t rows = height - start < band_rows ? height - start : band_rows;
        // Rows advance by the signed stride in 64 bits, so a lock with a negative stride also
        // works; start gives the band its row within the drawn part.
        image_checker_band(top + static_cast<int64_t>(start) * stride, stride, width, rows, start, opaque, buffer);
        info.bmiHeader.biHeight = -static_cast<LONG>(rows);  // top-down
        int drawn = SetDIBitsToDevice(dc, static_cast<int>(area.left), static_cast<int>(area.top + start), width,
                                      rows, 0, 0, 0, rows, buffer, &info, DIB_RGB_COLORS);
        // SetDIBitsToDevice answers the number of scan lines drawn; a short count stops the loop
        // and leaves the earlier bands on the DC.
        if (drawn != static_cast<int>(rows))
            return false;
    }
    return true;
}

}  // namespace

bool image_blit_to_dc(HDC dc, GpImage* bitmap, uint32_t width, uint32_t height, const RECT* dest,
                      const RECT* update, bool opaque)
{
    if (width > kImageViewerMaxSide || height > kImageViewerMaxSide || !bitmap || !dest)
        return false;
    Span whole = span_of(*dest);
    if (whole.right - whole.left != width || whole.bottom - whole.top != height)
        return false;
    // update and dest are intersected in 64 bits; an intersection that comes out empty is not an
    // error.
    Span clip = span_of(update ? *update : *dest);
    Span area{whole.left > clip.left ? whole.left : clip.left, whole.top > clip.top ? whole.top : clip.top,
              whole.right < clip.right ? whole.right : clip.right,
              whole.bottom < clip.bottom ? whole.bottom : clip.bottom};
    if (area.left >= area.right || area.top >= area.bottom)
        return true;

    Rect part(static_cast<INT>(area.left - whole.left), static_cast<INT>(area.top - whole.top),
              static_cast<INT>(area.right - area.left), static_cast<INT>(area.bottom - area.top));
    BitmapData locked{};
    if (GdipBitmapLockBits(static_cast<GpBitmap*>(bitmap), &part, ImageLockModeRead, PixelFormat32bppARGB,
                           &locked) != Ok)
        return false;
    int64_t stride = locked.Stride;
    // The absolute stride is taken in unsigned arithmetic. A lock that has another size, or rows
    // narrower than 4 bytes per pixel, is not drawn.
    uint64_t magnitude = stride < 0 ? 0ull - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
    bool drawn = locked.Scan0 && locked.Width == static_cast<UINT>(part.Width) &&
                 locked.Height == static_cast<UINT>(part.Height) && magnitude >= 4ull * part.Width &&
                 draw_bands(dc, locked, area, opaque);
    // Unlocking is attempted whenever the lock succeeded, whether or not drawing did.
    bool unlocked = GdipBitmapUnlockBits(static_cast<GpBitmap*>(bitmap), &locked) == Ok;
    return drawn && unlocked;
}

BITMAPINFO image_dib32_info(int32_t width, int32_t height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

HBITMAP image_create_dib32(int32_t width, int32_t height, void** bits)
{
    const BITMAPINFO info = image_dib32_info(width, height);
    *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    // A section that came back without pixels is deleted, so the caller gets either both results
    // or neither.
    if (dib && !*bits) {
        DeleteObject(dib);
        dib = nullptr;
    }
    if (!dib)
        *bits = nullptr;
    return dib;
}
